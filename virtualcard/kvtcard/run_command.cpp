// `kvtcard run`: the card, its output stage and its monitor for the life of the process.
#include "run_command.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "card_monitor.h"
#include "card_outputs.h"
#include "command_line.h"
#include "kvt/unique_fd.h"
#include "kvtcard/card_plug.h"
#include "kvtcard/output_stage.h"

namespace kvt {
namespace {

// Waits without a window until SIGINT or SIGTERM, or until another kvtcard took the card; it
// sleeps meanwhile, so an idle card costs no more than its heartbeat.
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

}  // namespace

int runCommand(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 2, argv + argc);
    std::string error;
    const auto options = parseRunOptions(args, error);
    if (!options) {
        std::fprintf(stderr, "kvtcard: %s\n%s", error.c_str(), kUsage);
        return kExitBadArguments;
    }
    if (!options->headless && !haveCardMonitor()) {
        std::fprintf(stderr, "kvtcard: this build has no monitor; use --headless\n");
        return kExitBadArguments;
    }
    // Blocked before any thread starts, so every thread inherits the mask and the signals
    // arrive only through the signalfd, where the main thread ends the card cleanly.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Declared before the plug, so it outlives it: the signals stay caught while the card goes.
    const UniqueFd signalFd(::signalfd(-1, &stopSignals, SFD_CLOEXEC));
    if (!signalFd) {
        std::perror("kvtcard: signalfd");
        return kExitNoCard;
    }

    auto plug = CardPlug::plugIn(options->base, options->typeCode, error);
    if (!plug) {
        std::fprintf(stderr, "kvtcard: %s\n", error.c_str());
        return kExitNoCard;
    }
    // Outputs only for a card that is plugged in: a base that is taken names none.
    std::vector<std::unique_ptr<DmxOutput>> outputs;
    if (!createOutputs(*options, outputs, error)) {
        std::fprintf(stderr, "kvtcard: %s\n", error.c_str());
        plug.reset();
        return kExitNoCard;
    }
    int code = kExitOk;
    {
        OutputStage stage(plug->state());
        for (auto& output : outputs) stage.addOutput(std::move(output));
        stage.start();
        std::fprintf(stderr, "kvtcard: virtual card plugged in at 0x%03x, type code %u\n",
                     static_cast<unsigned>(options->base),
                     static_cast<unsigned>(options->typeCode));
        code = options->headless || !displayAvailable()
                   ? runHeadless(*plug, signalFd.get())
                   : runCardMonitor(*plug, stage, signalFd.get(), argc, argv);
    }
    if (plug->lost()) {
        std::fprintf(stderr,
                     "kvtcard: another kvtcard has taken over the card at 0x%03x "
                     "while this one was not running\n",
                     static_cast<unsigned>(options->base));
        code = kExitNoCard;
    }
    plug.reset();
    return code;
}

}  // namespace kvt
