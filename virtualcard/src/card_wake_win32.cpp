// SPDX-License-Identifier: Apache-2.0
// The output stage's sleep on Windows. WaitOnAddress wakes threads of one process only, and a
// port access in another process must stay free of system calls, so nothing wakes the stage
// there: it looks at the card at least every millisecond (kvtcard.exe asks Windows for 1 ms
// timer steps), which keeps a start's frame and a lone stop within a few milliseconds.
#include <algorithm>
#include <chrono>
#include <thread>

#include "kvtcard/card_wake.h"

namespace kvt {
namespace {

class NoStageWaker final : public StageWaker {
  public:
    void wake(CardState&) override {}
};

}  // namespace

StageWaker& futexStageWaker() {
    static NoStageWaker waker;
    return waker;
}

bool sleepOnCard(CardState& card, std::uint32_t seen, std::uint32_t /*wanted*/,
                 std::optional<std::int64_t> deadlineNs) {
    // stageWaiting stays 0, so no access ever asks for a wake that would not come.
    if (atomicField(card.wakeSequence).load(std::memory_order_seq_cst) != seen) return false;
    using Clock = std::chrono::steady_clock;
    auto until = Clock::now() + std::chrono::milliseconds(1);
    if (deadlineNs)
        until = std::min(until, Clock::time_point(std::chrono::nanoseconds(*deadlineNs)));
    std::this_thread::sleep_until(until);
    return true;
}

}  // namespace kvt
