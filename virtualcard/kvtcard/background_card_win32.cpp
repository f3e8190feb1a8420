// SPDX-License-Identifier: Apache-2.0
// kvtcardw.exe: the card without a console, as pythonw.exe is python.exe without one. Started at
// logon (the user's Run entry) or from the Start menu, it plugs a card in at its base with the
// options of %APPDATA%\kvtcard\BASE.conf and shows it as an icon in the notification area until
// stopped there, by `kvtcard stop` or by the session's end. Its messages go to
// %LOCALAPPDATA%\kvtcard\kvtcardw-BASE.log; what keeps the card from running is also shown.
//   kvtcardw.exe [--base B]        plugs the card in; when it is in already, opens its page
//   kvtcardw.exe stop [--base B]   unplugs it (the Start menu's "stop the card")
//   kvtcardw.exe open [--base B]   opens the card's page in the browser (the Start menu's)
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "card_config.h"
#include "card_run_win32.h"
#include "card_summary.h"
#include "command_line.h"
#include "kvt/utf8_path.h"
#include "kvtcard/card_snapshot.h"
#include "kvtcard/shared_card.h"
#include "kvtcard/web/web_access.h"
#include "kvtdmx32/card_ports.h"
#include "run_card.h"
#include "run_command.h"
#include "tray_icon_win32.h"

namespace kvt {
namespace {

constexpr const wchar_t* kTitle = L"Virtuelle DMX-Karte";

std::wstring wide(const std::string& text) {
    const int length =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                          length);
    return result;
}

void say(const std::string& text, UINT icon) {
    ::MessageBoxW(nullptr, wide(text).c_str(), kTitle, MB_OK | MB_SETFOREGROUND | icon);
}

// A folder of the user's from the environment (LOCALAPPDATA) with "\kvtcard" after it.
std::wstring kvtcardFolder(const wchar_t* variable) {
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetEnvironmentVariableW(variable, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return {};
    return std::wstring(path, length) + L"\\kvtcard";
}

// The card's configuration file's options, from the file the page's settings panel writes;
// nullopt after saying what is wrong with it.
std::optional<std::vector<std::string>> configuredOptions(Port base) {
    const auto path = web::cardConfigPath(base);
    if (!path) return std::vector<std::string>{};
    std::ifstream file(utf8Path(*path), std::ios::binary);
    if (!file) return std::vector<std::string>{};  // no file: no network outputs
    std::stringstream text;
    text << file.rdbuf();
    auto options = parseCardConfig(text.str());
    if (!options) {
        say("Die Einstellungen der Karte lassen sich nicht lesen:\n" + *path + ": " +
                options.error(),
            MB_ICONERROR);
        return std::nullopt;
    }
    return std::move(options).value();
}

// Whether a live card is plugged in at base already (by this program, kvtcard.exe or another).
bool cardIsThere(Port base) {
    const auto mapping = CardMapping::open(base);
    return mapping && *mapping && cardIsLive((*mapping)->state(), monotonicNowNs());
}

// Sends kvtcard's messages to a log file, since this program has no console. The path; empty
// when there is no folder for it (the messages are lost then, the card runs anyway).
std::wstring logToFile(Port base) {
    const std::wstring folder = kvtcardFolder(L"LOCALAPPDATA");
    if (folder.empty()) return {};
    ::CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring path = folder + L"\\kvtcardw-" + wide(baseText(base)) + L".log";
    if (::_wfreopen(path.c_str(), L"w", stderr) == nullptr) return {};
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    return path;
}

std::string fileText(const std::wstring& path) {
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A command's messages, without a console: only what went wrong is shown.
int sayFailure(int code, const std::ostringstream& err) {
    if (code != kExitOk) {
        std::string text = err.str();
        if (text.starts_with("kvtcard: ")) text.erase(0, 9);
        say(text, code == kExitNoCard ? MB_ICONINFORMATION : MB_ICONERROR);
    }
    return code;
}

// `kvtcard open` without a console: the card's page in the browser.
int openInBackground(std::span<const std::string_view> args) {
    std::ostringstream out, err;
    return sayFailure(openCommand(args, out, err, openInBrowser), err);
}

// The icon's tooltip: the card's state while it runs, its last words after. The icon stays until
// the card is unplugged, so that the session's end can wait for that, but the snapshots end with
// the run, before the stage and the card go: a tooltip looked at in between (its refresh comes
// once a second) read a snapshot taker that was gone, and kvtcardw.exe crashed at its end.
class IconSummary {
  public:
    void follow(SnapshotTaker* snapshots) {
        const std::lock_guard lock(mutex_);
        snapshots_ = snapshots;
    }
    std::string text() {
        const std::lock_guard lock(mutex_);
        if (snapshots_ != nullptr) last_ = cardSummary(snapshots_->take());
        return last_;
    }

  private:
    std::mutex mutex_;
    SnapshotTaker* snapshots_ = nullptr;
    std::string last_;
};

// Runs the card with its icon; stops when the icon's menu, the stop event or the session's end
// asks.
class BackgroundRun final : public WindowsRunBase {
  public:
    int waitWhileRunning(CardPlug& plug, OutputStage& stage, const RunOptions&) override {
        SnapshotTaker snapshots(plug.state(), plug.base(), stage);
        summary_.follow(&snapshots);
        struct Unfollow {
            IconSummary& summary;
            ~Unfollow() { summary.follow(nullptr); }
        } unfollow{summary_};
        HANDLE stop = stopEvent(), unplugged = unpluggedEvent();
        const std::string base = baseText(plug.base());
        tray_ = std::make_unique<TrayIcon>(TrayActions{
            [this] { return summary_.text(); },
            [base] {
                const std::vector<std::string_view> args{"--base", base};
                (void)openInBackground(args);
            },
            [stop] { ::SetEvent(stop); },
            [unplugged] { ::WaitForSingleObject(unplugged, 4000); },
        });
        return waitForStop(plug);
    }

    void unplugged() override {
        WindowsRunBase::unplugged();
        tray_.reset();
    }

  private:
    IconSummary summary_;  // before the icon, which asks it until it goes
    std::unique_ptr<TrayIcon> tray_;
};

// `kvtcard stop` without a console.
int stopInBackground(std::span<const std::string_view> args) {
    std::ostringstream out, err;
    return sayFailure(stopCommand(args, out, err, requestCardStop), err);
}

int runInBackground(std::span<const std::string_view> args) {
    if (!args.empty() && args[0] == "stop") return stopInBackground(args.subspan(1));
    if (!args.empty() && args[0] == "open") return openInBackground(args.subspan(1));
    Port base = 0x100;
    if (args.size() == 2 && args[0] == "--base" && parseBase(args[1])) {
        base = *parseBase(args[1]);
    } else if (!args.empty()) {
        say("Aufruf: kvtcardw.exe [stop | open] [--base B]\nB ist 0x100, 0x120, 0x140 oder 0x160; "
            "die Ausgänge stehen in %APPDATA%\\kvtcard\\B.conf.",
            MB_ICONERROR);
        return kExitBadArguments;
    }
    if (cardIsThere(base)) {
        // Started again (the Start menu, a second logon entry): the card is there, so its page
        // is what the user wants to see.
        say("Die virtuelle Karte bei " + baseText(base) +
                " ist schon eingesteckt; ihre Seite öffnet sich im Browser.",
            MB_ICONINFORMATION);
        const std::string baseArgument = baseText(base);
        const std::vector<std::string_view> openArgs{"--base", baseArgument};
        return openInBackground(openArgs);
    }
    const auto options = configuredOptions(base);
    if (!options) return kExitBadArguments;
    const std::string baseArgument = baseText(base);
    std::vector<std::string_view> runArgs{"--base", baseArgument};
    for (const std::string& option : *options) runArgs.push_back(option);

    const std::wstring log = logToFile(base);
    BackgroundRun platform;
    const int code = runCard(runArgs, platform);
    if (code != kExitOk) {
        std::fflush(stderr);
        std::string text = log.empty() ? std::string() : fileText(log);
        if (text.size() > 1500) text = "…" + text.substr(text.size() - 1500);
        say("Die virtuelle Karte bei " + baseText(base) + " läuft nicht:\n\n" + text, MB_ICONERROR);
    }
    return code;
}

}  // namespace
}  // namespace kvt

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    return kvt::runInBackground(args);
}
