// SPDX-License-Identifier: Apache-2.0
// kvtcard's way to olad: OLA's client lives in kvtcard-olad.so and is loaded only when an --ola
// output is made, so a card without one never maps OLA's libraries.
#include <stdexcept>
#include <string>

#include "kvtcard/net/ola_connection.h"
#include "kvtcard/program_modules.h"
#include "program_module.h"

namespace kvt::net {

std::unique_ptr<OlaConnection> makeOladConnection(std::uint16_t rpcPort) {
    std::string why;
    const auto make = reinterpret_cast<OladConnectionEntry>(
        programModuleEntry("kvtcard-olad.so", kOladConnectionSymbol, why));
    if (make == nullptr)
        throw std::runtime_error("--ola: OLA's client cannot be loaded (" + why + ")");
    return std::unique_ptr<OlaConnection>(make(rpcPort));
}

}  // namespace kvt::net
