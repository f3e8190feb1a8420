// SPDX-License-Identifier: Apache-2.0
// kvtcard's way to olad: OLA's client lives in kvtcard-olad.so and is loaded only when an --ola
// output is made, so a card without one never maps OLA's libraries.
#include <string>

#include "kvtcard/net/ola_connection.h"
#include "kvtcard/program_modules.h"
#include "program_module.h"

namespace kvt::net {

Result<std::unique_ptr<OlaConnection>> makeOladConnection(std::uint16_t rpcPort) {
    const auto entry = programModuleEntry("kvtcard-olad.so", kOladConnectionSymbol);
    if (!entry) return fail("--ola: OLA's client cannot be loaded (" + entry.error() + ")");
    const auto make = reinterpret_cast<OladConnectionEntry>(*entry);
    return std::unique_ptr<OlaConnection>(make(rpcPort));
}

}  // namespace kvt::net
