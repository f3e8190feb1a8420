// SPDX-License-Identifier: Apache-2.0
// The output stage's sleep on Windows: the card's named event. A port access sets it only when
// the stage sleeps waiting for just what the access did (card_wake.h), so a byte write or read,
// and the desk's tick while output runs, make no system call.
#include "kvtcard/card_wake_win32.h"

#include <windows.h>

#include <chrono>

#include "kvtcard/shared_card.h"

namespace kvt {

std::string cardWakeEventName(Port base) {
    const std::string section = cardObjectName(base);
    return section.empty() ? section : section + "-wake";
}

Result<std::unique_ptr<CardWakeEvent>> CardWakeEvent::create(Port base) {
    const std::string name = cardWakeEventName(base);
    if (name.empty()) return fail(kBadBusMessage);
    auto event = createCardEvent(name, false);
    if (!event) return event.failure();
    return std::unique_ptr<CardWakeEvent>(new CardWakeEvent(std::move(event).value()));
}

Result<std::unique_ptr<CardWakeEvent>> CardWakeEvent::open(Port base) {
    const std::string name = cardWakeEventName(base);
    if (name.empty()) return fail(kBadBusMessage);
    auto event = openCardEvent(name, EVENT_MODIFY_STATE);
    if (!event) return event.failure();
    return std::unique_ptr<CardWakeEvent>(new CardWakeEvent(std::move(event).value()));
}

void CardWakeEvent::wake(CardState&) { ::SetEvent(event_.get()); }

void CardWakeEvent::waitForWake(CardState&, std::uint32_t, std::optional<std::int64_t> deadlineNs) {
    if (!deadlineNs) {
        ::WaitForSingleObject(event_.get(), INFINITE);
        return;
    }
    const std::int64_t left = *deadlineNs - std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                std::chrono::steady_clock::now().time_since_epoch())
                                                .count();
    if (left <= 0) return;
    // In the kernel's 100 ns units, not whole milliseconds: a frame's wait rounded up to the next
    // millisecond (and the timer's own step on top) often ends more than the 1 ms a frame may be
    // late, and each such frame would set a slower pace (42 instead of 44.1 frames a second).
    using NtWait = LONG(WINAPI*)(HANDLE, BOOLEAN, const LARGE_INTEGER*);
    static const auto ntWait = reinterpret_cast<NtWait>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtWaitForSingleObject")));
    if (ntWait == nullptr) {
        ::WaitForSingleObject(event_.get(), static_cast<DWORD>((left + 999'999) / 1'000'000));
        return;
    }
    LARGE_INTEGER relative;
    relative.QuadPart = -((left + 99) / 100);  // negative: relative to now
    ntWait(event_.get(), FALSE, &relative);
}

}  // namespace kvt
