// SPDX-License-Identifier: Apache-2.0
// kvtcard-olad.so: OLA's client, which kvtcard loads only for an --ola output. It is most of
// what OLA costs (its libraries take some 4 MB resident in every process that links them).
#include <cstdint>
#include <type_traits>

#include "kvtcard/net/ola_connection.h"
#include "kvtcard/program_modules.h"

// What kvtcard casts the looked-up address to must be exactly the type of this definition.
static_assert(std::is_same_v<decltype(&kvtcard_make_olad_connection), kvt::OladConnectionEntry>);

extern "C" [[gnu::visibility("default")]] kvt::net::OlaConnection* kvtcard_make_olad_connection(
    std::uint16_t rpcPort) {
    // Linked against OLA's client directly, so there is always one.
    return kvt::net::makeOladConnection(rpcPort).value().release();
}
