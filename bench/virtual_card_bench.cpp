// SPDX-License-Identifier: Apache-2.0
// Through the port library into a plugged-in virtual card: a firmware-style load of 32766 bytes
// (each written and read back, as the desk's loader does), and the time from a start to the
// output stage's frame.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "KVTDMX32.h"
#include "kvtcard/card_plug.h"
#include "kvtcard/output_stage.h"

namespace {

constexpr std::int32_t kBase = 0x100;
constexpr int kImageSize = 32766;

// A card on a bus of the benchmark's own, so the user's cards neither disturb nor get disturbed.
kvt::CardPlug& card() {
    static std::unique_ptr<kvt::CardPlug> plug = [] {
        ::setenv("KVTCARD_BUS", ("bench-" + std::to_string(::getpid())).c_str(), 1);
        ::unsetenv("KVTDMX32_TRACE");
        auto plugged = kvt::CardPlug::plugIn(kBase, 128);
        if (!plugged) {
            std::fprintf(stderr, "cannot plug in a card: %s\n", plugged.error().c_str());
            std::exit(1);
        }
        std::unique_ptr<kvt::CardPlug> p = std::move(plugged).value();
        while (vbCardAdr(0) != kBase) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return p;
    }();
    return *plug;
}

void BM_FirmwareLoad32766Bytes(benchmark::State& state) {
    card();
    std::int64_t mismatches = 0;
    for (auto _ : state) {
        for (int k = 0; k < kImageSize; ++k) {
            const int byte = (k * 31 + 7) & 0xFF;
            vbWByte(kBase, k, byte);
            mismatches += vbRByte(kBase, k) != byte;
        }
    }
    if (mismatches != 0) state.SkipWithError("read back differs");
    state.SetItemsProcessed(state.iterations() * kImageSize);
}
BENCHMARK(BM_FirmwareLoad32766Bytes)->Unit(benchmark::kMillisecond);

void BM_vbWByteIntoCard(benchmark::State& state) {
    card();
    std::int32_t address = 1024;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vbWByte(kBase, address, address & 0xFF));
        address = 1024 + ((address + 1) & 511);
    }
}
BENCHMARK(BM_vbWByteIntoCard);

void BM_vbRByteFromCard(benchmark::State& state) {
    card();
    std::int32_t address = 1024;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vbRByte(kBase, address));
        address = 1024 + ((address + 1) & 511);
    }
}
BENCHMARK(BM_vbRByteFromCard);

// From vbDMXStart to the stage's frame on an idle line: the stop is older than a frame period,
// so the start's frame goes at once (on a busy line it waits for its slot, by design).
void BM_StartToFrame(benchmark::State& state) {
    kvt::CardState& cardState = card().state();
    kvt::OutputStage stage(cardState, kvt::futexStageWaker());
    stage.start();
    auto frames = [&] { return kvt::atomicField(cardState.frames).load(); };
    for (auto _ : state) {
        vbDMXStop(kBase);
        vbWByte(kBase, 1024, 1);
        std::this_thread::sleep_for(kvt::kFramePeriod + std::chrono::milliseconds(3));
        const auto before = frames();
        const auto t0 = std::chrono::steady_clock::now();
        vbDMXStart(kBase);
        // Yield, not spin: the woken stage thread may be put on this very core, and a spinning
        // caller would keep it off until its time slice ends (milliseconds), which the desk,
        // whose thread goes back to its event loop, never does.
        while (frames() == before) std::this_thread::yield();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
}
BENCHMARK(BM_StartToFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace
