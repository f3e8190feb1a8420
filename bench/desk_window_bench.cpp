// SPDX-License-Identifier: Apache-2.0
// CPU time of one transmitter tick as the desk's event loop runs it, through the real window on
// the offscreen platform: the timer, the handler with its check marks and timer restart, and
// what the menu does with them. The card is a recording one, so only the desk's own share shows.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <filesystem>
#include <fstream>

#include "application_setup.h"
#include "recording_card_library.h"
#include "scripted_platform.h"
#include "tolva6_window.h"

namespace {

using namespace tolva6;

// The program directory with both firmware images, as the card initialisation needs it.
class ProgramDirectory {
  public:
    ProgramDirectory()
        : path_(std::filesystem::temp_directory_path() /
                ("desk-window-bench-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path_);
        for (const char* name : {"KVTDMX12.BIN", "KVTDMX16.BIN"}) {
            std::ofstream(path_ / name, std::ios::binary) << std::string(16, '\x12');
        }
    }
    ~ProgramDirectory() { std::filesystem::remove_all(path_); }
    std::string path() const { return path_.string(); }

  private:
    std::filesystem::path path_;
};

void BM_TickThroughTheEventLoop(benchmark::State& state) {
    ProgramDirectory directory;
    testing::ScriptedPlatform platform;
    platform.directory = directory.path();
    testing::RecordingCardLibrary card;
    card.base = 256;
    card.memory[1017] = 128;
    Tolva6Window window(platform, card);
    window.load();
    window.show();
    QCoreApplication::processEvents();
    if (!window.autoXMit().isActive()) {
        state.SkipWithError("output did not start");
        return;
    }
    // Every pass of the loop runs a tick; the handler restarts the timer with this interval.
    window.autoXMit().setInterval(0);
    std::int64_t ticks = 0;
    card.onCall = [&](const testing::CardCall& call) { ticks += call.function == "vbDMXStart"; };
    for (auto _ : state) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        card.calls.clear();
    }
    state.counters["ticks per pass"] =
        benchmark::Counter(static_cast<double>(ticks) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_TickThroughTheEventLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setUpApplication(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
