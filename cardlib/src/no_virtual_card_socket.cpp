// Platforms without virtual cards: every port goes to the bus.
#include "virtual_card_socket.h"

namespace kvt {

std::unique_ptr<CardSocket> openVirtualCardSockets() { return nullptr; }

}  // namespace kvt
