// SPDX-License-Identifier: Apache-2.0
// The stop's wait on Windows (kvt/sleep_for.h): one manual-reset event, made with the stop and
// closed with it, so a sleep is a single WaitForSingleObject (under Wine one trip to the
// wineserver) and a stop one SetEvent.
#include <windows.h>

#include "kvt/sleep_for.h"

namespace kvt {

SleepStop::SleepStop() : event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

SleepStop::~SleepStop() {
    if (event_ != nullptr) ::CloseHandle(event_);
}

void SleepStop::request() noexcept {
    // The flag before the event: a sleeper woken by the event finds the flag set.
    requested_.store(true);
    if (event_ != nullptr) ::SetEvent(event_);
}

bool SleepStop::requested() const noexcept { return requested_.load(); }

void SleepStop::waitFor(std::chrono::nanoseconds timeout) const noexcept {
    // Whole milliseconds, rounded up: a wait never ends before its time for want of a unit.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(timeout).count();
    const auto wait = static_cast<DWORD>(ms >= INFINITE ? INFINITE - 1 : ms);
    if (event_ == nullptr) {
        ::Sleep(wait < 10 ? wait : 10);
        return;
    }
    ::WaitForSingleObject(event_, wait);
}

}  // namespace kvt
