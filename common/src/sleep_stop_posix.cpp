// SPDX-License-Identifier: Apache-2.0
// The stop's wait on Linux (kvt/sleep_for.h): a condition variable.
#include "kvt/sleep_for.h"

namespace kvt {

SleepStop::SleepStop() = default;
SleepStop::~SleepStop() = default;

void SleepStop::request() noexcept {
    {
        const std::lock_guard lock(mutex_);
        requested_ = true;
    }
    wake_.notify_all();
}

bool SleepStop::requested() const noexcept {
    const std::lock_guard lock(mutex_);
    return requested_;
}

void SleepStop::waitFor(std::chrono::nanoseconds timeout) const noexcept {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, timeout, [this] { return requested_; });
}

}  // namespace kvt
