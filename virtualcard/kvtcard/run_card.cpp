// SPDX-License-Identifier: Apache-2.0
// `kvtcard run`: the card, its output stage and its outputs for the life of the process.
#include "run_card.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "card_outputs.h"
#include "card_page.h"
#include "kvt/sleep_for.h"
#include "kvtcard/card_snapshot.h"
#include "kvtcard/net/quiet_thread.h"
#include "kvtcard/published_outputs.h"
#include "kvtdmx32/card_ports.h"
#include "output_settings.h"

namespace kvt {
namespace {

// What `kvtcard status` says of each output, anew once a second while the card is plugged in:
// an output's state and interface change on threads of their own, and the interface the system
// picks is a look at its routes, too dear for every frame. A card without outputs publishes
// once and keeps no thread until the page's settings give it outputs.
class OutputsPublisher {
  public:
    OutputsPublisher(CardState& card, const OutputStage& stage) : card_(card), stage_(stage) {
        outputsChanged();
    }
    // At once after the stage's outputs were replaced (from the page's thread).
    void outputsChanged() {
        std::lock_guard lock(mutex_);
        if (publish() && !thread_.joinable())
            thread_ = net::threadWithSignalsBlocked([this] { run(); });
    }
    ~OutputsPublisher() {
        if (thread_.joinable()) {
            stop_.request();
            thread_.join();
        }
    }
    OutputsPublisher(const OutputsPublisher&) = delete;
    OutputsPublisher& operator=(const OutputsPublisher&) = delete;

  private:
    // Whether there is any output.
    bool publish() {
        std::string text;
        const std::vector<OutputInfo> outputs = stage_.outputs();
        for (const OutputInfo& output : outputs) {
            text += "output " + output.protocol + ": " + output.target + "; " +
                    outputStateText(output.status);
            if (!output.via.empty()) text += "; über " + output.via;
            text += '\n';
        }
        publishOutputs(card_, text);
        return !outputs.empty();
    }
    void run() {
        while (sleepFor(stop_, std::chrono::seconds(1))) {
            std::lock_guard lock(mutex_);  // one writer of the published text at a time
            publish();
        }
    }

    CardState& card_;
    const OutputStage& stage_;
    std::mutex mutex_;
    SleepStop stop_;  // the thread's own, as the heartbeat's (kvt/sleep_for.h)
    std::jthread thread_;
};

}  // namespace

namespace {

int plugInAndRun(const RunOptions& options, RunPlatform& platform);

}  // namespace

int runCard(std::span<const std::string_view> args, RunPlatform& platform) {
    const auto options = parseRunOptions(args);
    if (!options) {
        std::fprintf(stderr, "kvtcard: %s\n%s", options.error().c_str(), kUsage);
        return kExitBadArguments;
    }
    if (!platform.accepts(*options)) return kExitBadArguments;
    if (!platform.watchForStop(*options)) return kExitNoCard;
    // A thread that cannot be started (a memory limit, a process limit) or memory that cannot be
    // had ends the run here, after everything made so far is taken down again: the card's name
    // goes with it, as after any other failure to plug in.
    const char* why = nullptr;
    try {
        return plugInAndRun(*options, platform);
    } catch (const std::system_error&) {
        why = "cannot start a thread: not enough memory or too many processes";
    } catch (const std::bad_alloc&) {
        why = "not enough memory";
    }
    std::fprintf(stderr, "kvtcard: cannot plug a card in at base %s: %s\n",
                 baseText(options->base).c_str(), why);
    platform.unplugged();
    return kExitNoCard;
}

namespace {

int plugInAndRun(const RunOptions& options, RunPlatform& platform) {
    auto plugged = CardPlug::plugIn(options.base, options.typeCode);
    if (!plugged) {
        std::fprintf(stderr, "kvtcard: %s\n", plugged.error().c_str());
        platform.notPlugged(options.base, plugged.error());
        return kExitNoCard;
    }
    std::unique_ptr<CardPlug> plug = std::move(plugged).value();
    // Outputs only for a card that is plugged in: a base that is taken names none.
    auto made = createOutputs(options);
    if (!made) {
        std::fprintf(stderr, "kvtcard: %s\n", made.error().c_str());
        plug.reset();
        return kExitNoCard;
    }
    std::vector<std::unique_ptr<DmxOutput>> outputs = std::move(made).value();
    int code = kExitOk;
    {
        const OnStop onStop = options.network.onStop.value_or(OnStop::Release);
        atomicField(plug->state().onStop)
            .store(onStop == OnStop::Hold ? 1 : 0, std::memory_order_relaxed);
        OutputStage stage(plug->state(), plug->stageSleeper(), onStop);
        for (auto& output : outputs) stage.addOutput(std::move(output));
        platform.stageStarting();
        stage.start();
        OutputsPublisher published(plug->state(), stage);
        std::fprintf(stderr, "kvtcard: virtual card plugged in at 0x%03x, type code %u\n",
                     static_cast<unsigned>(options.base), static_cast<unsigned>(options.typeCode));
        // After the card is plugged in: a page that cannot be served never keeps it out.
        // The page's settings restart the outputs alone: the card, its stage and its memory stay.
        OutputsRestart restart{[](const RunOptions& next) { return createOutputs(next); },
                               [&stage, &published](OutputsRestart::Outputs fresh) {
                                   stage.replaceOutputs(std::move(fresh));
                                   published.outputsChanged();
                               }};
        const auto page = CardPage::open(options, *plug, stage, std::move(restart));
        code = platform.waitWhileRunning(*plug, stage, options);
    }
    platform.stageStopped();
    if (plug->lost()) {
        if (plug->lostBaseLock()) {
            std::fprintf(stderr,
                         "kvtcard: another kvtcard took the base 0x%03x while this card's lock "
                         "file was gone; this one gives the card up\n",
                         static_cast<unsigned>(options.base));
        } else {
            std::fprintf(stderr,
                         "kvtcard: another kvtcard has taken over the card at 0x%03x "
                         "while this one was not running\n",
                         static_cast<unsigned>(options.base));
        }
        code = kExitNoCard;
    }
    plug.reset();
    platform.unplugged();
    return code;
}

}  // namespace

}  // namespace kvt
