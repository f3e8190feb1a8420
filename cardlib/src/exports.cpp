// SPDX-License-Identifier: Apache-2.0
// The library's five exported functions. Arguments come in 32-bit slots of which only the low
// 16 bits count, so each is taken as a 32-bit integer and narrowed here.
#include <cstdint>
#include <type_traits>

#include "KVTDMX32.h"
#include "kvtdmx32/card_ports.h"
#include "library_port_space.h"

// The header's pointer types are what callers that load the library cast to: they must be
// exactly the types of the definitions below.
static_assert(std::is_same_v<decltype(&vbCardAdr), vbCardAdrProc>);
static_assert(std::is_same_v<decltype(&vbWByte), vbWByteProc>);
static_assert(std::is_same_v<decltype(&vbRByte), vbRByteProc>);
static_assert(std::is_same_v<decltype(&vbDMXStart), vbDMXStartProc>);
static_assert(std::is_same_v<decltype(&vbDMXStop), vbDMXStopProc>);

namespace {
constexpr std::int16_t low16(std::int32_t slot) { return static_cast<std::int16_t>(slot); }
}  // namespace

extern "C" {

std::int32_t KVTDMX32_CALL vbCardAdr(std::int32_t /*unused*/) {
    return kvt::probeCard(kvt::libraryPortSpace());
}

std::int32_t KVTDMX32_CALL vbWByte(std::int32_t base, std::int32_t address, std::int32_t value) {
    return kvt::writeCardByte(kvt::libraryPortSpace(), low16(base), low16(address), low16(value));
}

std::int32_t KVTDMX32_CALL vbRByte(std::int32_t base, std::int32_t address) {
    return kvt::readCardByte(kvt::libraryPortSpace(), low16(base), low16(address));
}

std::int32_t KVTDMX32_CALL vbDMXStart(std::int32_t base) {
    return kvt::startOutput(kvt::libraryPortSpace(), low16(base));
}

std::int32_t KVTDMX32_CALL vbDMXStop(std::int32_t base) {
    return kvt::stopOutput(kvt::libraryPortSpace(), low16(base));
}

}  // extern "C"
