// The sockets into which kvtcard plugs virtual cards for this user.
#pragma once

#include <memory>

#include "kvtdmx32/routing_port_space.h"

namespace kvt {

// Null where this platform has no virtual cards.
std::unique_ptr<CardSocket> openVirtualCardSockets();

}  // namespace kvt
