// SPDX-License-Identifier: Apache-2.0
// The card's stop event on Windows: `kvtcard stop`, the Start menu's "stop the card" and the
// console's Ctrl+C all set it, and the kvtcard that plugged the card in unplugs it then.
#pragma once

#include <string>

#include "kvt/result.h"
#include "kvt/unique_handle.h"
#include "kvtdmx32/port_space.h"

namespace kvt {

// The card's section name with "-stop" after it: only this user may set it.
std::string cardStopEventName(Port base);

// For a kvtcard about to plug a card in at base: the manual-reset stop event, not set; a failure
// when it cannot be had (another user made it first).
Result<UniqueHandle> createCardStopEvent(Port base);

}  // namespace kvt
