// SPDX-License-Identifier: Apache-2.0
// `kvtcard run` on Windows: the card and its output stage for the life of the process, headless.
// Ctrl+C, Ctrl+Break, closing the console, logging off and shutting down end the card cleanly.
#include <windows.h>
// After windows.h, which they need.
#include <shellapi.h>
#include <timeapi.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kvt/windows_error.h"
#include "kvtcard/net/ola_connection.h"
#include "run_card.h"
#include "run_command.h"

namespace kvt {
namespace {

// Set by the console handler; the main thread ends the card when it sees it.
HANDLE stopRequested = nullptr;
// Set by the main thread once the card is unplugged: Windows ends the process as soon as the
// handler returns from a close, log-off or shut-down event.
HANDLE cardUnplugged = nullptr;

BOOL WINAPI onConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            ::SetEvent(stopRequested);
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            ::SetEvent(stopRequested);
            // Windows allows about five seconds before it ends the process anyway.
            ::WaitForSingleObject(cardUnplugged, 4000);
            return TRUE;
        default:
            return FALSE;
    }
}

// Waits until a console event asks to stop, or until another kvtcard took the card.
int runHeadless(CardPlug& plug) {
    while (!plug.lost()) {
        if (::WaitForSingleObject(stopRequested, 100) == WAIT_OBJECT_0) return kExitOk;
    }
    return kExitNoCard;
}

// The output stage paces its frames in steps of a millisecond or less; Windows' default timer
// step of about 16 ms would stretch them. Asked for while the card runs.
class FineTimer {
  public:
    FineTimer() : fine_(::timeBeginPeriod(1) == TIMERR_NOERROR) {}
    ~FineTimer() {
        if (fine_) ::timeEndPeriod(1);
    }
    FineTimer(const FineTimer&) = delete;
    FineTimer& operator=(const FineTimer&) = delete;

  private:
    bool fine_;
};

// Watches the console for a stop and keeps Windows' timer fine while the stage runs.
class WindowsRun final : public RunPlatform {
  public:
    // This build has no monitor, so a run is headless with or without --headless. There is no
    // olad either: --ola is a bad argument here, refused before a card is plugged in.
    bool accepts(const RunOptions& options) override {
        if (options.network.olaUniverse) {
            std::fprintf(stderr, "kvtcard: %s\n", net::kNoOlaOnWindowsText);
            return false;
        }
        return true;
    }

    bool watchForStop() override {
        // Never closed: the console handler runs on a thread of Windows' own and may still wait
        // on them while the process ends, so they live exactly as long as the process.
        stopRequested = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
        cardUnplugged = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
        if (stopRequested == nullptr || cardUnplugged == nullptr ||
            !::SetConsoleCtrlHandler(onConsoleEvent, TRUE)) {
            std::fprintf(stderr, "kvtcard: cannot watch the console for Ctrl+C: %s\n",
                         lastWindowsErrorText().c_str());
            return false;
        }
        return true;
    }

    void stageStarting() override { timer_.emplace(); }
    void stageStopped() override { timer_.reset(); }

    int waitWhileRunning(CardPlug& plug, OutputStage&, const RunOptions&) override {
        return runHeadless(plug);
    }

    void unplugged() override {
        std::fflush(stderr);
        ::SetEvent(cardUnplugged);
    }

  private:
    std::optional<FineTimer> timer_;
};

}  // namespace

bool openInBrowser(const std::string& file, std::string& error) {
    // What `start FILE` does: the program the user chose for the file's kind, here a browser.
    const auto result = reinterpret_cast<INT_PTR>(
        ::ShellExecuteA(nullptr, "open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (result <= 32) {
        error = "Windows cannot open " + file + " (error " + std::to_string(result) + ")";
        return false;
    }
    return true;
}

int runCommand(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 2, argv + argc);
    WindowsRun platform;
    return runCard(args, platform);
}

}  // namespace kvt
