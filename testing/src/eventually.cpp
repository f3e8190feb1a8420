// SPDX-License-Identifier: Apache-2.0
#include "kvt/testing/eventually.h"

#include <thread>

namespace kvt::testing {

// Looks about every 5 ms and returns at the first true; the last look after the deadline means
// even a zero limit tests the condition once.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

}  // namespace kvt::testing
