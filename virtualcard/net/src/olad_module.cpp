// SPDX-License-Identifier: Apache-2.0
// kvtcard-olad.so: OLA's client, which kvtcard loads only for an --ola output. It is most of
// what OLA costs (its libraries take some 4 MB resident in every process that links them).
#include <cstdint>

#include "kvtcard/net/ola_connection.h"

extern "C" [[gnu::visibility("default")]] kvt::net::OlaConnection* kvtcard_make_olad_connection(
    std::uint16_t rpcPort) {
    return kvt::net::makeOladConnection(rpcPort).release();
}
