// SPDX-License-Identifier: Apache-2.0
// When the output stage forms a frame and when it tells its outputs that output has stopped.
#pragma once

#include <chrono>
#include <cstdint>

#include "kvtcard/frame_timing.h"

namespace kvt {

struct FrameDecision {
    bool sendFrame = false;
    bool tellStopped = false;
};

// Pure timing logic; the time is any monotonic clock. The rule: frames leave at most one per
// frame period, at the stage's own steady pace, while output runs. A start owes a frame: at once
// when the last frame left at least one period ago (an idle line), otherwise at the next slot,
// and even if a stop follows before then. So a stop and start inside one period neither adds a
// frame nor ends the stream, and the values written before a start leave within one period.
class FrameScheduler {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // running and starts are the card's state at `now` (starts counts reads of base+3). Call it
    // whenever the card may have changed, and at nextDeadline() at the latest.
    FrameDecision poll(TimePoint now, bool running, std::uint64_t starts);
    // When the stage must poll again if the card does not change: the next frame's slot, or the
    // moment a lasting stop is to be told. TimePoint::max() when neither is coming.
    TimePoint nextDeadline() const;

  private:
    bool seenStarts_ = false;
    std::uint64_t starts_ = 0;
    bool running_ = false;
    bool frameOwed_ = false;  // a start whose frame has not left yet
    bool sentAny_ = false;
    TimePoint nextSlot_{};  // the earliest moment of the next frame, once one has left
    bool stopped_ = true;
    TimePoint stoppedSince_{};
    bool toldStopped_ = true;  // nothing has been sent yet, so there is nothing to stop
};

}  // namespace kvt
