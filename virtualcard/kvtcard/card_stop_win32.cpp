// SPDX-License-Identifier: Apache-2.0
// The card's stop event on Windows, and `kvtcard stop`'s way of setting it.
#include "card_stop_win32.h"

#include <windows.h>

#include "kvtcard/shared_card.h"
#include "run_command.h"

namespace kvt {

std::string cardStopEventName(Port base) {
    const std::string section = cardObjectName(base);
    return section.empty() ? section : section + "-stop";
}

UniqueHandle createCardStopEvent(Port base, std::string& error) {
    const std::string name = cardStopEventName(base);
    if (name.empty()) {
        error = kBadBusMessage;
        return UniqueHandle();
    }
    UniqueHandle event = createCardEvent(name, true, error);
    // One left set by a stop of an earlier card that a program still holds counts no more.
    if (event) ::ResetEvent(event.get());
    return event;
}

bool requestCardStop(Port base, CardState&, std::string& error) {
    const UniqueHandle event = openCardEvent(cardStopEventName(base), EVENT_MODIFY_STATE, error);
    if (!event) return false;
    if (!::SetEvent(event.get())) {
        error = "SetEvent: error " + std::to_string(::GetLastError());
        return false;
    }
    return true;
}

}  // namespace kvt
