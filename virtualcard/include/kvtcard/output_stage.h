// SPDX-License-Identifier: Apache-2.0
// The card's output stage: forms DMX frames from the channel slots and hands them to its outputs.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "kvtcard/card_state.h"
#include "kvtcard/card_wake.h"
#include "kvtcard/dmx_output.h"
#include "kvtcard/frame_scheduler.h"

namespace kvt {

// What the monitor lists for one output.
struct OutputInfo {
    std::string protocol;
    std::string target;
    OutputStatus status;
    std::string via;  // interfaceUsed()

    bool operator==(const OutputInfo&) const = default;
};

// The stage's two clocks: its own, by which it paces frames and sleeps, and the one the card's
// accesses write their times in (monotonicNowNs()). Tests give clocks of their own.
struct StageClocks {
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<std::int64_t()> cardNowNs;
    static StageClocks real();
};

// Runs its own thread from start() to stop() (or destruction). The thread sleeps on the card
// (card_wake.h) until its next frame, a lone stop to time out, a lasting stop to tell, or a start
// while output is stopped. A stop while output runs is seen at the next frame and timed from when
// it was written. Stopped and left alone, it does not wake at all.
//
// Threads: addOutput, replaceOutputs, outputs and the rest may be called from any thread. Outputs
// are sent frames from the stage's thread only, under the stage's lock, and must return at once;
// outputs() asks them for their texts without that lock, under a lock of the list's own that only
// replaceOutputs takes for itself, so that a question never holds up a frame.
class OutputStage {
  public:
    // sleeper: the card's wake-up (the futex on Linux, CardPlug's event on Windows).
    OutputStage(CardState& card, StageSleeper& sleeper, OnStop onStop = OnStop::Release,
                StageClocks clocks = StageClocks::real())
        : card_(card),
          sleeper_(sleeper),
          clocks_(std::move(clocks)),
          scheduler_(onStop),
          onStop_(onStop) {}
#ifndef _WIN32
    explicit OutputStage(CardState& card, OnStop onStop = OnStop::Release,
                         StageClocks clocks = StageClocks::real())
        : OutputStage(card, futexStageWaker(), onStop, std::move(clocks)) {}
#endif
    ~OutputStage() { stop(); }
    OutputStage(const OutputStage&) = delete;
    OutputStage& operator=(const OutputStage&) = delete;

    void addOutput(std::unique_ptr<DmxOutput> output);
    // Puts `outputs` in the place of every output the stage has, while it runs: the next frame
    // goes to them. The old ones are destroyed on the calling thread, after the stage and every
    // question have let go of them (an sACN output ends its stream then). The caller's thread
    // waits for a frame being sent and for questions being answered, never the stage's.
    void replaceOutputs(std::vector<std::unique_ptr<DmxOutput>> outputs);
    // Counts replaceOutputs: a look that saw another count reads the targets anew.
    std::uint64_t outputsReplaced() const { return replaced_.load(std::memory_order_acquire); }
    std::vector<OutputInfo> outputs() const;
    // The states alone, in the order of outputs(): cheap enough to ask for on every look.
    std::vector<OutputStatus> outputStatuses() const;

    void start();
    void stop();

    OnStop onStop() const { return onStop_; }

    // How often the thread has come back from a sleep so far; the cost of an idle card.
    std::uint64_t wakeUps() const { return wakeUps_.load(std::memory_order_relaxed); }

  private:
    friend class StageOnATestClock;

    // What the thread sleeps for after a look: until wakeSequence leaves `seen`, for the wake::
    // events in `wanted`, or until `deadline`.
    struct Sleep {
        std::uint32_t seen = 0;
        std::uint32_t wanted = 0;
        FrameScheduler::TimePoint deadline = FrameScheduler::TimePoint::max();
    };

    // The outputs for a question, with the list's lock held shared for as long as it is asked.
    struct OutputList {
        std::shared_lock<std::shared_mutex> held;
        std::vector<const DmxOutput*> outputs;
    };
    OutputList outputList() const;
    void run(std::stop_token stop);
    // One look at the card: sends what is due and says how to sleep until the next thing.
    Sleep look();
    void checkLoneStop(FrameScheduler::TimePoint now);
    void sleep(const Sleep& until);
    void sendFrame(bool formAnew);
    void tellStopped();

    CardState& card_;
    StageSleeper& sleeper_;
    const StageClocks clocks_;
    FrameScheduler scheduler_;  // the stage's thread only
    const OnStop onStop_;
    mutable std::shared_mutex listMutex_;  // replaceOutputs alone takes it for itself
    mutable std::mutex mutex_;
    std::atomic<std::uint64_t> replaced_{0};
    std::vector<std::unique_ptr<DmxOutput>> outputs_;
    DmxFrame frame_{};
    bool watchingStop_ = false;
    std::uint32_t watchedStop_ = 0;
    FrameScheduler::TimePoint watchedSince_{};
    std::atomic<std::uint64_t> wakeUps_{0};
    std::jthread thread_;
};

}  // namespace kvt
