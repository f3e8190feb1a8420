// SPDX-License-Identifier: Apache-2.0
// The sockets into which kvtcard plugs virtual cards for this user, for the port library
// (KVTDMX32), which links kvtcard_socket: the library is above the card, the card knows nothing
// of the library.
#pragma once

#include <memory>

#include "kvtdmx32/card_socket.h"

namespace kvt {

// Null where this platform has no virtual cards.
std::unique_ptr<CardSocket> openVirtualCardSockets();

}  // namespace kvt
