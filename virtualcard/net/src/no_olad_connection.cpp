// Windows builds have no olad to talk to: --ola is refused when the outputs are made, before the
// card is plugged in (kvtcard exits 2 with this reason).
#include <stdexcept>

#include "kvtcard/net/ola_connection.h"

namespace kvt::net {

std::unique_ptr<OlaConnection> makeOladConnection(std::uint16_t) {
    throw std::runtime_error(
        "--ola: OLA runs on Linux only; on Windows the card sends with --sacn or --artnet");
}

}  // namespace kvt::net
