// SPDX-License-Identifier: Apache-2.0
// The sockets into which kvtcard plugs virtual cards for this user. Declared here, defined by
// kvtcard_socket (virtualcard/), which KVTDMX32 links: the card depends on the library's
// headers, never the other way.
#pragma once

#include <memory>

#include "kvtdmx32/card_socket.h"

namespace kvt {

// Null where this platform has no virtual cards.
std::unique_ptr<CardSocket> openVirtualCardSockets();

}  // namespace kvt
