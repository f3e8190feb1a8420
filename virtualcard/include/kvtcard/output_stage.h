// The card's output stage: forms DMX frames from the channel slots and hands them to its outputs.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kvtcard/card_state.h"
#include "kvtcard/dmx_output.h"
#include "kvtcard/frame_scheduler.h"

namespace kvt {

// What the monitor lists for one output.
struct OutputInfo {
    std::string protocol;
    std::string target;
    OutputStatus status;
};

// Runs its own thread from start() to stop() (or destruction). The thread polls the card every
// kPollPeriod: a port access makes no system call, so a start cannot wake it, and polling keeps
// the frame after a start within a millisecond. The thread also times out lone stops.
//
// Threads: addOutput, outputs and the rest may be called from any thread. Outputs are called from
// the stage's thread only, under the stage's lock, and must return at once.
class OutputStage {
  public:
    static constexpr std::chrono::microseconds kPollPeriod{500};

    explicit OutputStage(CardState& card) : card_(card) {}
    ~OutputStage() { stop(); }
    OutputStage(const OutputStage&) = delete;
    OutputStage& operator=(const OutputStage&) = delete;

    void addOutput(std::unique_ptr<DmxOutput> output);
    std::vector<OutputInfo> outputs() const;

    void start();
    void stop();

  private:
    void run(std::stop_token stop);
    void checkLoneStop(FrameScheduler::TimePoint now);
    void sendFrame();
    void tellStopped();

    CardState& card_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<DmxOutput>> outputs_;
    DmxFrame frame_{};
    bool watchingStop_ = false;
    std::uint32_t watchedStop_ = 0;
    FrameScheduler::TimePoint watchedSince_{};
    std::jthread thread_;
};

}  // namespace kvt
