// SPDX-License-Identifier: Apache-2.0
// When the output stage forms a frame, repeats the last one, and tells its outputs that output
// has stopped.
#pragma once

#include <chrono>
#include <cstdint>

#include "kvtcard/frame_timing.h"

namespace kvt {

struct FrameDecision {
    bool sendFrame = false;    // form a frame from the card and send it
    bool keepAlive = false;    // send the last frame again (OnStop::Hold, output stopped)
    bool tellStopped = false;  // tell the outputs that output has stopped (OnStop::Release)
};

// Pure timing logic; the time is any monotonic clock. The rule: frames leave at most one per
// frame period, at the stage's own steady pace, while output runs. A start owes a frame: at once
// when the last frame left at least one period ago (an idle line), otherwise at the next slot,
// and even if a stop follows before then. So a stop and start inside one period neither adds a
// frame nor ends the stream, and the values written before a start leave within one period.
// Whatever came before it, a stop that lasts kStoppedAfter is told once (Release), or from then
// on the last frame goes again every kKeepAlivePeriod (Hold).
class FrameScheduler {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;

    explicit FrameScheduler(OnStop onStop = OnStop::Release) : onStop_(onStop) {}

    // running and starts are the card's state at `now` (starts counts reads of base+3). Call it
    // whenever the card may have changed, and at nextDeadline() at the latest.
    FrameDecision poll(TimePoint now, bool running, std::uint64_t starts);
    // After a frame or a keep-alive asked for by poll(): when its last packet left. A frame
    // counts from then, so that sends which took long (a loaded machine, a slow socket) never
    // bring the next frame of any output closer than a period less kSlotTolerance.
    void frameLeft(TimePoint at);
    // When the stage must poll again if the card does not change: the next frame's slot, the
    // moment a lasting stop is to be told, or the next keep-alive. TimePoint::max() when none of
    // them is coming.
    TimePoint nextDeadline() const;
    // Whether a sleeping stage must be woken by a start. A running stage learns of everything
    // at its next frame, so the desk's ticks wake nobody.
    bool wakeForStart() const { return !running_; }

  private:
    TimePoint nextKeepAlive() const { return lastFrameLeft_ + kKeepAlivePeriod; }

    const OnStop onStop_;
    bool seenStarts_ = false;
    std::uint64_t starts_ = 0;
    bool running_ = false;
    bool frameOwed_ = false;  // a start whose frame has not left yet
    bool sentAny_ = false;
    TimePoint nextSlot_{};  // the earliest moment of the next frame, once one has left
    TimePoint lastFrameLeft_{};
    bool stopped_ = true;
    TimePoint stoppedSince_{};
    bool toldStopped_ = true;  // nothing has been sent yet, so there is nothing to stop
};

}  // namespace kvt
