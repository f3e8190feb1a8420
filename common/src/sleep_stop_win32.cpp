// SPDX-License-Identifier: Apache-2.0
// The stop's wait on Windows (kvt/sleep_for.h). Both threads are of one process, which is what
// WaitOnAddress is for: the sleeper waits on the stop's word and a request wakes it, with no
// kernel object at all (under Wine a futex, where an event's wait is two trips to the
// wineserver). Without it (Windows 7) one manual-reset event, made with the stop and closed
// with it.
#include <windows.h>

#include "kvt/sleep_for.h"

namespace kvt {
namespace {

using WaitOnAddressCall = BOOL(WINAPI*)(volatile VOID*, PVOID, SIZE_T, DWORD);
using WakeByAddressAllCall = VOID(WINAPI*)(PVOID);

struct AddressWaits {
    WaitOnAddressCall wait = nullptr;
    WakeByAddressAllCall wakeAll = nullptr;
};

// Windows 8 and later export both from KernelBase, which every process has loaded.
const AddressWaits& addressWaits() {
    static const AddressWaits found = [] {
        AddressWaits calls;
        if (const HMODULE base = ::GetModuleHandleW(L"kernelbase.dll")) {
            calls.wait = reinterpret_cast<WaitOnAddressCall>(
                reinterpret_cast<void*>(::GetProcAddress(base, "WaitOnAddress")));
            calls.wakeAll = reinterpret_cast<WakeByAddressAllCall>(
                reinterpret_cast<void*>(::GetProcAddress(base, "WakeByAddressAll")));
        }
        if (calls.wait == nullptr || calls.wakeAll == nullptr) calls = {};
        return calls;
    }();
    return found;
}

}  // namespace

SleepStop::SleepStop()
    : event_(addressWaits().wait != nullptr ? nullptr
                                            : ::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

SleepStop::~SleepStop() {
    if (event_ != nullptr) ::CloseHandle(event_);
}

void SleepStop::request() noexcept {
    // The word before the wake: a sleeper woken finds it set, and one about to wait does not
    // wait, since WaitOnAddress compares the word first.
    requested_.store(true);
    if (addressWaits().wakeAll != nullptr)
        addressWaits().wakeAll(const_cast<std::atomic<bool>*>(&requested_));
    else if (event_ != nullptr)
        ::SetEvent(event_);
}

bool SleepStop::requested() const noexcept { return requested_.load(); }

void SleepStop::waitFor(std::chrono::nanoseconds timeout) const noexcept {
    // Whole milliseconds, rounded up: a wait never ends before its time for want of a unit.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(timeout).count();
    const auto wait = static_cast<DWORD>(ms >= INFINITE ? INFINITE - 1 : ms);
    if (const WaitOnAddressCall waitOn = addressWaits().wait) {
        bool notYet = false;
        waitOn(const_cast<std::atomic<bool>*>(&requested_), &notYet, sizeof notYet, wait);
    } else if (event_ != nullptr) {
        ::WaitForSingleObject(event_, wait);
    } else {
        ::Sleep(wait < 10 ? wait : 10);
    }
}

}  // namespace kvt
