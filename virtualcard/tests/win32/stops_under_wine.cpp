// SPDX-License-Identifier: Apache-2.0
// Under Wine: a thread sleeping between its rounds, as the card's heartbeat and outputs do, ends
// at every stop, however the stop falls against its sleep. Thousands of stops, on the thread's
// own SleepStop, on a std::jthread's stop token, and through a std::stop_callback that sets an
// event (where the sleeper often removes the callback while the stopping thread still runs it:
// the build must give std::binary_semaphore a wait that cannot miss its wake-up). A stop that is
// lost or a stopping thread that waits for good fails the run when the watchdog's time is up.
//   stops_under_wine [ROUNDS]
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "kvt/sleep_for.h"

namespace {

using namespace std::chrono_literals;

std::atomic<int> round{0};
std::atomic<const char*> what{""};

DWORD WINAPI watchdog(void* limit) {
    const auto rounds = static_cast<int>(reinterpret_cast<INT_PTR>(limit));
    int seen = -1;
    for (;;) {
        ::Sleep(10'000);
        const int now = round.load();
        if (now >= rounds) return 0;
        if (now == seen) {
            std::printf("FAIL %s: round %d has not ended after 10 s\n", what.load(), now);
            std::fflush(stdout);
            ::ExitProcess(1);
        }
        seen = now;
    }
}

// Each stop at another moment: before the first sleep, in the middle of one, as one ends.
void pause(int i) {
    if (i % 4 == 1) ::Sleep(static_cast<DWORD>(i % 3));
    if (i % 4 == 2) std::this_thread::yield();
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 1000;
    ::CreateThread(nullptr, 0, watchdog, reinterpret_cast<void*>(static_cast<INT_PTR>(3 * rounds)),
                   0, nullptr);
    what = "a thread's own stop";
    for (int i = 0; i < rounds; ++i, ++round) {
        kvt::SleepStop stop;
        std::thread beating([&stop, i] {
            while (kvt::sleepFor(stop, i % 2 == 0 ? 1h : 1ms)) {
            }
        });
        pause(i);
        stop.request();
        beating.join();
    }
    what = "a jthread's stop token";
    for (int i = 0; i < rounds; ++i, ++round) {
        std::jthread beating([i](std::stop_token stop) {
            while (kvt::sleepFor(stop, i % 2 == 0 ? 1h : 1ms)) {
            }
        });
        pause(i);
        beating.request_stop();
        beating.join();
    }
    what = "a stop callback that sets an event";
    for (int i = 0; i < rounds; ++i, ++round) {
        std::jthread beating([i](std::stop_token stop) {
            const HANDLE event = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
            while (!stop.stop_requested()) {
                const std::stop_callback wake(stop, [event] { ::SetEvent(event); });
                ::WaitForSingleObject(event, i % 2 == 0 ? INFINITE : 1);
            }
            ::CloseHandle(event);
        });
        pause(i);
        beating.request_stop();
        beating.join();
    }
    std::printf("%d stops of each kind, every one ended its thread\n", rounds);
    return 0;
}
