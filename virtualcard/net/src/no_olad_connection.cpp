// SPDX-License-Identifier: Apache-2.0
// Windows builds have no olad to talk to: kvtcard.exe run refuses --ola before it plugs a card in
// (exit 2); this is what any other caller gets.
#include "kvtcard/net/ola_connection.h"

namespace kvt::net {

Result<std::unique_ptr<OlaConnection>> makeOladConnection(std::uint16_t) {
    return fail(kNoOlaOnWindowsText);
}

}  // namespace kvt::net
