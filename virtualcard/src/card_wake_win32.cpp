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

void CardWakeEvent::waitForWake(CardState& card, std::uint32_t,
                                std::optional<std::int64_t> deadlineNs) {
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
    using NtDelay = LONG(WINAPI*)(BOOLEAN, const LARGE_INTEGER*);
    static const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    static const auto ntWait = reinterpret_cast<NtWait>(
        reinterpret_cast<void*>(::GetProcAddress(ntdll, "NtWaitForSingleObject")));
    static const auto ntDelay = reinterpret_cast<NtDelay>(
        reinterpret_cast<void*>(::GetProcAddress(ntdll, "NtDelayExecution")));
    LARGE_INTEGER relative;
    relative.QuadPart = -((left + 99) / 100);  // negative: relative to now
    // A stage that waits for no event (output runs: it wakes for its frames alone) is woken by
    // no access, so it sleeps without the event: the same sleep, but under Wine the process's
    // own instead of a wineserver request a frame.
    if (atomicField(card.stageWaiting).load(std::memory_order_relaxed) == 0 && ntDelay != nullptr) {
        ntDelay(FALSE, &relative);
        return;
    }
    if (ntWait == nullptr) {
        ::WaitForSingleObject(event_.get(), static_cast<DWORD>((left + 999'999) / 1'000'000));
        return;
    }
    ntWait(event_.get(), FALSE, &relative);
}

}  // namespace kvt
