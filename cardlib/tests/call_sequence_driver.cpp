// SPDX-License-Identifier: Apache-2.0
// Runs the shared call sequence through the Linux library, loaded by file name, and prints each
// result; exits non-zero when a result differs from the empty bus's. Its output and port trace
// are what the Windows DLL must reproduce.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>

#include "KVTDMX32.h"
#include "call_sequence.h"

namespace {

// The sequence calls every function by its number of slots; vbCardAdr, vbDMXStart and
// vbDMXStop share one shape.
using OneSlotFunction = vbDMXStartProc;
using TwoSlotFunction = vbRByteProc;
using ThreeSlotFunction = vbWByteProc;

std::int32_t slot(const KvtCall& call, unsigned i) {
    return static_cast<std::int32_t>(call.slots[i]);
}

std::int32_t invoke(void* fn, const KvtCall& call) {
    switch (call.slotCount) {
        case 1:
            return reinterpret_cast<OneSlotFunction>(fn)(slot(call, 0));
        case 2:
            return reinterpret_cast<TwoSlotFunction>(fn)(slot(call, 0), slot(call, 1));
        default:
            return reinterpret_cast<ThreeSlotFunction>(fn)(slot(call, 0), slot(call, 1),
                                                           slot(call, 2));
    }
}

}  // namespace

int main() {
    void* library = ::dlopen(KVT_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "%s\n", ::dlerror());
        return 2;
    }
    int failures = 0;
    for (unsigned i = 0; i < kvtCallCount; ++i) {
        const KvtCall& call = kvtCallSequence[i];
        void* fn = ::dlsym(library, call.function);
        if (fn == nullptr) {
            std::fprintf(stderr, "%s: not exported\n", call.function);
            return 2;
        }
        const std::int32_t result = invoke(fn, call);
        std::printf("%s = %d\n", call.function, static_cast<int>(result));
        if (result != call.emptyBusResult) {
            std::fprintf(stderr, "%s returned %d, expected %d\n", call.function,
                         static_cast<int>(result), static_cast<int>(call.emptyBusResult));
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
