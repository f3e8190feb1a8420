// A card library that lacks vbDMXStart and hands the other four to the real one, so that a
// desk with a card meets the missing export only when it starts the output.
#include <dlfcn.h>

#include <cstdint>

#define KVT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

void* real(const char* name) {
    static void* const library = ::dlopen(KVT_REAL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    return library != nullptr ? ::dlsym(library, name) : nullptr;
}

using Fn1 = std::int32_t (*)(std::int32_t);
using Fn2 = std::int32_t (*)(std::int32_t, std::int32_t);
using Fn3 = std::int32_t (*)(std::int32_t, std::int32_t, std::int32_t);

}  // namespace

KVT_EXPORT std::int32_t vbCardAdr(std::int32_t unused) {
    return reinterpret_cast<Fn1>(real("vbCardAdr"))(unused);
}
KVT_EXPORT std::int32_t vbWByte(std::int32_t base, std::int32_t address, std::int32_t value) {
    return reinterpret_cast<Fn3>(real("vbWByte"))(base, address, value);
}
KVT_EXPORT std::int32_t vbRByte(std::int32_t base, std::int32_t address) {
    return reinterpret_cast<Fn2>(real("vbRByte"))(base, address);
}
KVT_EXPORT std::int32_t vbDMXStop(std::int32_t base) {
    return reinterpret_cast<Fn1>(real("vbDMXStop"))(base);
}
