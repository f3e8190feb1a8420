// SPDX-License-Identifier: Apache-2.0
// The interruptible sleep (kvt/sleep_for.h).
#include "kvt/sleep_for.h"

#include <condition_variable>
#include <mutex>

namespace kvt {

bool sleepFor(std::stop_token stop, std::chrono::nanoseconds duration) {
    // A mutex and condition variable of the call's own: only the stop's callback wakes them.
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    return !wake.wait_for(lock, stop, duration, [&stop] { return stop.stop_requested(); });
}

}  // namespace kvt
