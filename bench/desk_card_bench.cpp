// SPDX-License-Identifier: Apache-2.0
// CPU time of one transmitter tick (eight library calls) and of a 32766-byte image load, through
// the desk's binding of the real library into a virtual card that a kvtcard child plugs in.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "controls_model.h"
#include "kvt/testing/eventually.h"
#include "kvt/testing/plugged_card.h"
#include "scripted_platform.h"
#include "tolva6/funktionen.h"
#include "tolva6/kvtdmx32_library.h"
#include "tolva6/tolva6_form.h"

namespace {

using namespace tolva6;

// One card for the whole run, on a bus of this process's own.
class BenchCard {
  public:
    BenchCard() {
        const std::string bus = "bench-" + std::to_string(::getpid());
        ::setenv("KVTCARD_BUS", bus.c_str(), 1);
        ::unsetenv("KVTDMX32_TRACE");
        ::unsetenv("KVTDMX32_HARDWARE");
        card_ = std::make_unique<kvt::testing::PluggedCard>("0x100");
        if (!card_->plugged()) {
            std::fprintf(stderr, "%s", card_->log().c_str());
            return;
        }
        // The library looks at its bases again every few tens of milliseconds.
        plugged = kvt::testing::eventually([&] { return library.vbCardAdr(0) == 256; });
    }
    Kvtdmx32Library library{KVT_PROGRAM_DIR};
    bool plugged = false;

  private:
    std::unique_ptr<kvt::testing::PluggedCard> card_;
};

BenchCard& card() {
    static BenchCard instance;
    return instance;
}

void BM_Tick(benchmark::State& state) {
    if (!card().plugged) {
        state.SkipWithError("no virtual card plugged in");
        return;
    }
    testing::ControlsModel controls;
    testing::ScriptedPlatform platform;
    const auto images =
        std::filesystem::temp_directory_path() / ("tolva6-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(images);
    std::ofstream(images / "KVTDMX12.BIN") << "firmware";
    platform.directory = images.string();
    Tolva6Form form(controls, platform, card().library);
    controls.form = &form;
    form.dispatch([&] { form.Form_Load(); });
    for (int i = 0; i < kChannels; ++i)
        controls.setFaderValue(i, static_cast<std::int16_t>(17 * i));
    for (auto _ : state) form.AutoXMit_Timer();
    state.SetLabel("stop, six writes, start");
    std::filesystem::remove_all(images);
}
BENCHMARK(BM_Tick);

void BM_LoadFirmware32766(benchmark::State& state) {
    if (!card().plugged) {
        state.SkipWithError("no virtual card plugged in");
        return;
    }
    const auto path = std::filesystem::temp_directory_path() /
                      ("tolva6-bench-image-" + std::to_string(::getpid()));
    {
        std::ofstream image(path, std::ios::binary);
        for (int k = 0; k < 32766; ++k) image.put(static_cast<char>(k * 7));
    }
    ProgramValues values;
    Funktionen funktionen(values, card().library);
    for (auto _ : state) funktionen.LoadFirmware(path.string());
    if (values.BytesLoaded != 32766) state.SkipWithError("the image did not load completely");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 32766);
    std::filesystem::remove(path);
}
BENCHMARK(BM_LoadFirmware32766)->Unit(benchmark::kMillisecond);

}  // namespace
