// SPDX-License-Identifier: Apache-2.0
// A card library that lacks vbDMXStart and hands the other four to the real one, so that a
// desk with a card meets the missing export only when it starts the output.
#include <dlfcn.h>

#include <cstdint>

#include "KVTDMX32.h"

namespace {

void* real(const char* name) {
    static void* const library = ::dlopen(KVT_REAL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    return library != nullptr ? ::dlsym(library, name) : nullptr;
}

}  // namespace

extern "C" {
std::int32_t vbCardAdr(std::int32_t unused) {
    return reinterpret_cast<vbCardAdrProc>(real("vbCardAdr"))(unused);
}
std::int32_t vbWByte(std::int32_t base, std::int32_t address, std::int32_t value) {
    return reinterpret_cast<vbWByteProc>(real("vbWByte"))(base, address, value);
}
std::int32_t vbRByte(std::int32_t base, std::int32_t address) {
    return reinterpret_cast<vbRByteProc>(real("vbRByte"))(base, address);
}
std::int32_t vbDMXStop(std::int32_t base) {
    return reinterpret_cast<vbDMXStopProc>(real("vbDMXStop"))(base);
}
}  // extern "C"
