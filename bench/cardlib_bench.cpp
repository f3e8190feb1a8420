// SPDX-License-Identifier: Apache-2.0
// Nanoseconds per vbWByte and vbRByte call through the library's own port space, trace off.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>

#include "KVTDMX32.h"

namespace {

// The base a plugged-in virtual card answers at, else 0x100 on the empty bus.
std::int32_t benchBase() {
    ::unsetenv("KVTDMX32_TRACE");
    const std::int32_t found = vbCardAdr(0);
    return found != 0 ? found : 0x100;
}

const char* busLabel() { return vbCardAdr(0) != 0 ? "virtual card" : "empty bus"; }

void BM_vbWByte(benchmark::State& state) {
    const std::int32_t base = benchBase();
    std::int32_t address = 1024;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vbWByte(base, address, address & 0xFF));
        address = 1024 + ((address + 1) & 511);
    }
    state.SetLabel(busLabel());
}
BENCHMARK(BM_vbWByte);

void BM_vbRByte(benchmark::State& state) {
    const std::int32_t base = benchBase();
    std::int32_t address = 1024;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vbRByte(base, address));
        address = 1024 + ((address + 1) & 511);
    }
    state.SetLabel(busLabel());
}
BENCHMARK(BM_vbRByte);

}  // namespace
