// SPDX-License-Identifier: Apache-2.0
// The futex behind the output stage's sleep. Not private: the card is shared between processes.
#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <climits>

#include "kvtcard/card_wake.h"

namespace kvt {
namespace {

class FutexStageWaker final : public StageSleeper {
  public:
    void wake(CardState& card) override {
        ::syscall(SYS_futex, &card.wakeSequence, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
    }

    void waitForWake(CardState& card, std::uint32_t seen,
                     std::optional<std::int64_t> deadlineNs) override {
        timespec deadline{};
        if (deadlineNs) {
            deadline.tv_sec = static_cast<time_t>(*deadlineNs / 1'000'000'000);
            deadline.tv_nsec = static_cast<long>(*deadlineNs % 1'000'000'000);
        }
        // FUTEX_WAIT_BITSET takes an absolute CLOCK_MONOTONIC deadline; the kernel compares the
        // word with `seen` itself, so a bump after the caller's look ends the wait at once.
        ::syscall(SYS_futex, &card.wakeSequence, FUTEX_WAIT_BITSET, seen,
                  deadlineNs ? &deadline : nullptr, nullptr, FUTEX_BITSET_MATCH_ANY);
    }
};

}  // namespace

StageSleeper& futexStageWaker() {
    static FutexStageWaker waker;
    return waker;
}

}  // namespace kvt
