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
    DWORD timeoutMs = INFINITE;
    if (deadlineNs) {
        const std::int64_t left =
            *deadlineNs - std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
        // Rounded up: waking before the deadline would only mean another wait for the rest.
        timeoutMs = left <= 0 ? 0 : static_cast<DWORD>((left + 999'999) / 1'000'000);
    }
    ::WaitForSingleObject(event_.get(), timeoutMs);
}

}  // namespace kvt
