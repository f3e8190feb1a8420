// SPDX-License-Identifier: Apache-2.0
// The interruptible sleep (kvt/sleep_for.h) on Windows: one wait on an event of the thread's
// own. A condition variable's timed wait costs several calls into the system per sleep (under
// Wine nine trips to the wineserver), which a card's heartbeat, five sleeps a second for the
// card's whole life, cannot afford.
#include <windows.h>

#include <stop_token>

#include "kvt/sleep_for.h"

namespace kvt {

namespace {

// Auto-reset, made once per thread and closed when the thread ends: a stop's wake left over from
// an earlier sleep only ends a sleep that is asked about the same stop again.
struct ThreadEvent {
    HANDLE handle = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ~ThreadEvent() {
        if (handle != nullptr) ::CloseHandle(handle);
    }
};

}  // namespace

bool sleepFor(std::stop_token stop, std::chrono::nanoseconds duration) {
    thread_local const ThreadEvent own;
    const HANDLE event = own.handle;
    if (stop.stop_requested()) return false;
    if (event == nullptr) {
        ::Sleep(static_cast<DWORD>(duration.count() / 1'000'000));
        return !stop.stop_requested();
    }
    // The callback runs on the thread that asks for the stop: it gets this thread's event.
    const std::stop_callback wake(stop, [event] { ::SetEvent(event); });
    const auto until = std::chrono::steady_clock::now() + duration;
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return !stop.stop_requested();
        ::WaitForSingleObject(event, static_cast<DWORD>(left.count()));
        if (stop.stop_requested()) return false;
    }
}

}  // namespace kvt
