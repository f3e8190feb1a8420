// SPDX-License-Identifier: Apache-2.0
// The card's stop event on Windows, and `kvtcard stop`'s way of setting it.
#include "card_stop_win32.h"

#include <windows.h>

#include "kvt/windows_error.h"
#include "kvtcard/shared_card.h"
#include "run_command.h"

namespace kvt {

std::string cardStopEventName(Port base) {
    const std::string section = cardObjectName(base);
    return section.empty() ? section : section + "-stop";
}

Result<UniqueHandle> createCardStopEvent(Port base) {
    const std::string name = cardStopEventName(base);
    if (name.empty()) return fail(kBadBusMessage);
    auto event = createCardEvent(name, true);
    // One left set by a stop of an earlier card that a program still holds counts no more.
    if (event) ::ResetEvent(event->get());
    return event;
}

Result<void> requestCardStop(Port base, CardState&) {
    const auto event = openCardEvent(cardStopEventName(base), EVENT_MODIFY_STATE);
    if (!event) return event.failure();
    if (!::SetEvent(event->get())) return fail("SetEvent: " + lastWindowsErrorText());
    return {};
}

}  // namespace kvt
