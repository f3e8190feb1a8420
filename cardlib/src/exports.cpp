// The library's five exported functions. Arguments come in 32-bit slots of which only the low
// 16 bits count, so each is taken as a 32-bit integer and narrowed here.
#include <cstdint>

#include "kvtdmx32/card_ports.h"
#include "library_port_space.h"

#if defined(_WIN32)
#define KVT_EXPORT
#define KVT_CALL __stdcall
#else
#define KVT_EXPORT __attribute__((visibility("default")))
#define KVT_CALL
#endif

namespace {
constexpr std::int16_t low16(std::int32_t slot) { return static_cast<std::int16_t>(slot); }
}  // namespace

extern "C" {

KVT_EXPORT std::int32_t KVT_CALL vbCardAdr(std::int32_t /*unused*/) {
    return kvt::probeCard(kvt::libraryPortSpace());
}

KVT_EXPORT std::int32_t KVT_CALL vbWByte(std::int32_t base, std::int32_t address,
                                         std::int32_t value) {
    return kvt::writeCardByte(kvt::libraryPortSpace(), low16(base), low16(address), low16(value));
}

KVT_EXPORT std::int32_t KVT_CALL vbRByte(std::int32_t base, std::int32_t address) {
    return kvt::readCardByte(kvt::libraryPortSpace(), low16(base), low16(address));
}

KVT_EXPORT std::int32_t KVT_CALL vbDMXStart(std::int32_t base) {
    return kvt::startOutput(kvt::libraryPortSpace(), low16(base));
}

KVT_EXPORT std::int32_t KVT_CALL vbDMXStop(std::int32_t base) {
    return kvt::stopOutput(kvt::libraryPortSpace(), low16(base));
}

}  // extern "C"
