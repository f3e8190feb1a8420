// SPDX-License-Identifier: Apache-2.0
// The interruptible sleep (kvt/sleep_for.h): the rule, the same on every system.
#include "kvt/sleep_for.h"

namespace kvt {

bool sleepFor(const SleepStop& stop, std::chrono::nanoseconds duration) {
    const auto until = std::chrono::steady_clock::now() + duration;
    for (;;) {
        if (stop.requested()) return false;
        const auto left = until - std::chrono::steady_clock::now();
        if (left <= std::chrono::nanoseconds::zero()) return true;
        stop.waitFor(left);
    }
}

bool sleepFor(std::stop_token stop, std::chrono::nanoseconds duration) {
    if (stop.stop_requested()) return false;
    SleepStop own;
    const std::stop_callback passOn(stop, [&own] { own.request(); });
    return sleepFor(own, duration);
}

}  // namespace kvt
