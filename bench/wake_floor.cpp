// SPDX-License-Identifier: Apache-2.0
// Sleeps 20 ms at a time for ever, like the card's heartbeat, and does nothing else.
#include <chrono>
#include <thread>

int main() {
    auto next = std::chrono::steady_clock::now();
    while (true) {
        next += std::chrono::milliseconds(20);
        std::this_thread::sleep_until(next);
    }
}
