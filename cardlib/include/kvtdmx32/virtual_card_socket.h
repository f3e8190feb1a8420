// SPDX-License-Identifier: Apache-2.0
// The sockets into which kvtcard plugs virtual cards for this user. Declared here, defined by
// kvtcard_socket (virtualcard/), which KVTDMX32 links: the card depends on the library's
// headers, never the other way.
#pragma once

#include "kvtdmx32/card_socket.h"

namespace kvt {

// This process's sockets, made at the first call without allocating (the library's first call
// may meet a malloc that fails) and kept for the life of the process.
CardSocket& virtualCardSockets();

}  // namespace kvt
