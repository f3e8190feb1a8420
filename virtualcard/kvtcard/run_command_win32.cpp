// SPDX-License-Identifier: Apache-2.0
// `kvtcard run` on Windows: the card and its output stage for the life of the process, headless.
// Ctrl+C, Ctrl+Break, closing the console, logging off, shutting down and `kvtcard stop` end the
// card cleanly.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "card_run_win32.h"
#include "kvt/windows_error.h"
#include "run_card.h"
#include "run_command.h"

namespace kvt {
namespace {

// The run's stop event, set by the console handler or by `kvtcard stop`; the main thread ends
// the card when it sees it. And the run's event set once the card is unplugged: Windows ends the
// process as soon as the handler returns from a close, log-off or shut-down event. Both live as
// long as the process (WindowsRunBase).
HANDLE stopRequested = nullptr;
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

// Watches the console for a stop, headless.
class WindowsRun final : public WindowsRunBase {
  public:
    WindowsRun() : WindowsRunBase(true) {}

    bool watchForStop(const RunOptions& options) override {
        if (!WindowsRunBase::watchForStop(options)) return false;
        stopRequested = stopEvent();
        cardUnplugged = unpluggedEvent();
        if (!::SetConsoleCtrlHandler(onConsoleEvent, TRUE)) {
            std::fprintf(stderr, "kvtcard: cannot watch the console for Ctrl+C: %s\n",
                         lastWindowsErrorText().c_str());
            return false;
        }
        return true;
    }

    int waitWhileRunning(CardPlug& plug, OutputStage&, const RunOptions&) override {
        return waitForStop(plug);
    }
};

}  // namespace

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    // Characters outside the ANSI code page would be lost in argv: the wide command line has them.
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide != nullptr) {
        for (int i = 0; i < count; ++i) {
            const int size =
                ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
            std::string argument(size > 0 ? static_cast<std::size_t>(size) : 1, '\0');
            if (size > 0)
                ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, argument.data(), size, nullptr,
                                      nullptr);
            argument.resize(argument.size() - 1);  // the NUL
            arguments.push_back(std::move(argument));
        }
        ::LocalFree(wide);
    }
    if (wide == nullptr || count != argc) arguments.assign(argv, argv + argc);
    return arguments;
}

int runCommand(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 2, argv + argc);
    WindowsRun platform;
    return runCard(args, platform);
}

std::optional<int> runWithoutCommand(char**) {
    // A console this process has to itself: Explorer opened it for a double click. From a
    // terminal the usage is what is wanted.
    DWORD processes[2];
    if (::GetConsoleProcessList(processes, 2) != 1) return std::nullopt;
    std::fputs(
        "kvtcard: no command given, so this plugs a virtual card in at 0x100 until you "
        "close this window or press Ctrl+C.\n"
        "         (kvtcard.exe help lists the commands; kvtcardw.exe runs the card "
        "without a window.)\n",
        stderr);
    WindowsRun platform;
    const int code = runCard({}, platform);
    if (code != kExitOk) {
        // Otherwise the window closes with the reason before anyone could read it.
        std::fputs("Press Enter to close this window.\n", stderr);
        std::getchar();
    }
    return code;
}

}  // namespace kvt
