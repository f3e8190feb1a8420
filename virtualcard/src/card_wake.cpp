// SPDX-License-Identifier: Apache-2.0
// The futex behind the output stage's sleep. Not private: the card is shared between processes.
#include "kvtcard/card_wake.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <climits>

namespace kvt {
namespace {

class FutexStageWaker final : public StageWaker {
  public:
    void wake(CardState& card) override {
        ::syscall(SYS_futex, &card.wakeSequence, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
    }
};

}  // namespace

StageWaker& futexStageWaker() {
    static FutexStageWaker waker;
    return waker;
}

bool sleepOnCard(CardState& card, std::uint32_t seen, std::uint32_t wanted,
                 std::optional<std::int64_t> deadlineNs) {
    auto waiting = atomicField(card.stageWaiting);
    waiting.store(wanted, std::memory_order_seq_cst);
    bool slept = false;
    if (atomicField(card.wakeSequence).load(std::memory_order_seq_cst) == seen) {
        timespec deadline{};
        if (deadlineNs) {
            deadline.tv_sec = static_cast<time_t>(*deadlineNs / 1'000'000'000);
            deadline.tv_nsec = static_cast<long>(*deadlineNs % 1'000'000'000);
        }
        // FUTEX_WAIT_BITSET takes an absolute CLOCK_MONOTONIC deadline; the kernel compares the
        // word with `seen` itself, so a bump after the load above ends the wait at once.
        ::syscall(SYS_futex, &card.wakeSequence, FUTEX_WAIT_BITSET, seen,
                  deadlineNs ? &deadline : nullptr, nullptr, FUTEX_BITSET_MATCH_ANY);
        slept = true;
    }
    waiting.store(0, std::memory_order_relaxed);
    return slept;
}

}  // namespace kvt
