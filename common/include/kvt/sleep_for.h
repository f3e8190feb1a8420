// SPDX-License-Identifier: Apache-2.0
// The one interruptible sleep of the project's threads: a jthread that waits between rounds
// ends at once when it is asked to stop, never after the rest of its wait.
#pragma once

#include <chrono>
#include <stop_token>

namespace kvt {

// Sleeps for `duration`, or until a stop is requested on `stop`, whichever comes first. Returns
// true when the whole time passed, false when a stop was requested (also before the call).
bool sleepFor(std::stop_token stop, std::chrono::nanoseconds duration);

}  // namespace kvt
