// SPDX-License-Identifier: Apache-2.0
// The sockets into which kvtcard plugs virtual cards for this user, for the port library
// (KVTDMX32), which links kvtcard_socket: the library is above the card, the card knows nothing
// of the library.
#pragma once

#include "kvtdmx32/card_socket.h"

namespace kvt {

// This process's sockets, made at the first call without allocating (the library's first call
// may meet a malloc that fails) and kept for the life of the process.
CardSocket& virtualCardSockets();

}  // namespace kvt
