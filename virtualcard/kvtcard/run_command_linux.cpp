// SPDX-License-Identifier: Apache-2.0
// `kvtcard run`: the card, its output stage and its monitor for the life of the process.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "card_monitor_module.h"
#include "kvt/unique_fd.h"
#include "kvtdmx32/card_ports.h"
#include "run_card.h"
#include "run_command.h"

namespace kvt {
namespace {

// Waits without a window until SIGINT, SIGTERM or SIGHUP (its terminal went), or until another
// kvtcard took the card; it sleeps meanwhile, so an idle card costs no more than its heartbeat.
int runHeadless(CardPlug& plug, int signalFd) {
    pollfd pfds[] = {{signalFd, POLLIN, 0}, {plug.lostEvent(), POLLIN, 0}};
    const int timeoutMs = plug.lostEvent() >= 0 ? -1 : 100;  // no event: look now and then
    while (!plug.lost()) {
        if (::poll(pfds, 2, timeoutMs) > 0 && (pfds[0].revents & POLLIN) != 0) return kExitOk;
    }
    return kExitNoCard;
}

// Without any display the window cannot open; the card is still wanted (run.sh over ssh).
bool displayAvailable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    std::fprintf(stderr, "kvtcard: no display found; running without the monitor\n");
    return false;
}

// Catches the stop signals through a signalfd and shows the monitor where there is a display.
class LinuxRun final : public RunPlatform {
  public:
    explicit LinuxRun(char** argv) : argv_(argv) {}

    bool accepts(const RunOptions& options) override {
        if (options.headless || !displayAvailable()) return true;
        auto loaded = CardMonitorModule::load();
        if (!loaded) {
            std::fprintf(stderr, "kvtcard: the monitor cannot be loaded (%s); use --headless\n",
                         loaded.error().c_str());
            return false;
        }
        monitor_ = std::move(loaded).value();
        // Asked now, while no card is plugged in and no thread runs: a display that does not
        // answer would otherwise end the card inside Qt.
        if (const auto display = monitor_->checkDisplay(); !display) {
            std::fprintf(stderr,
                         "kvtcard: the monitor cannot open its window: %s; use --headless\n",
                         display.error().c_str());
            return false;
        }
        return true;
    }

    void notPlugged(Port base, const std::string& error) override {
        // Started from a terminal, the line above is seen; from the desktop's menu only a window
        // is.
        if (monitor_ && ::isatty(STDERR_FILENO) == 0)
            monitor_->tellNotPlugged(baseText(base), error, argv_[0]);
    }

    bool watchForStop(const RunOptions&) override {
        // Blocked before any thread starts, so every thread inherits the mask and the signals
        // arrive only through the signalfd, where the main thread ends the card cleanly.
        sigset_t stopSignals;
        sigemptyset(&stopSignals);
        sigaddset(&stopSignals, SIGINT);
        sigaddset(&stopSignals, SIGTERM);
        sigaddset(&stopSignals, SIGHUP);
        pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
        signalFd_ = UniqueFd(::signalfd(-1, &stopSignals, SFD_CLOEXEC));
        if (!signalFd_) {
            std::perror("kvtcard: signalfd");
            return false;
        }
        return true;
    }

    int waitWhileRunning(CardPlug& plug, OutputStage& stage, const RunOptions&) override {
        return monitor_ ? monitor_->show(plug, stage, signalFd_.get(), argv_[0])
                        : runHeadless(plug, signalFd_.get());
    }

  private:
    char** argv_;
    std::unique_ptr<CardMonitorModule> monitor_;  // none: headless
    // Outlives the plug, which runCard owns: the signals stay caught while the card goes.
    UniqueFd signalFd_;
};

}  // namespace

Result<void> openInBrowser(const std::string& file) {
    char program[] = "xdg-open";
    std::string path = file;
    char* argv[] = {program, path.data(), nullptr};
    pid_t child = 0;
    const int failed = ::posix_spawnp(&child, program, nullptr, nullptr, argv, environ);
    if (failed != 0) return fail(std::string("xdg-open: ") + std::strerror(failed));
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return fail("xdg-open found no browser");
    return {};
}

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

std::optional<int> runWithoutCommand(char**) { return std::nullopt; }

Result<void> requestCardStop(Port, CardState& card) {
    // The card is this user's (its memory is checked on opening), so is its owner: a signal
    // to another user's process would be refused by the kernel anyway.
    const pid_t owner = atomicField(card.ownerPid).load();
    if (owner <= 0 || ::kill(owner, SIGTERM) != 0) {
        return fail("its kvtcard (process " + std::to_string(owner) + ") cannot be signalled");
    }
    return {};
}

int runCommand(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 2, argv + argc);
    LinuxRun platform(argv);
    return runCard(args, platform);
}

}  // namespace kvt
