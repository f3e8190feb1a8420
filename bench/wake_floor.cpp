// SPDX-License-Identifier: Apache-2.0
// Sleeps 20 ms at a time for ever and does nothing else: what 50 bare wake-ups a second cost on
// the machine at hand (the card's heartbeat wakes 5 times a second, its stage only for work).
#include <chrono>
#include <thread>

int main() {
    auto next = std::chrono::steady_clock::now();
    while (true) {
        next += std::chrono::milliseconds(20);
        std::this_thread::sleep_until(next);
    }
}
