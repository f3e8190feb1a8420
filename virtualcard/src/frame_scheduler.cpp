// SPDX-License-Identifier: Apache-2.0
// Frame timing: one frame period apart at most, a start's frame at once only on an idle line.
#include "kvtcard/frame_scheduler.h"

#include <algorithm>

namespace kvt {

FrameDecision FrameScheduler::poll(TimePoint now, bool running, std::uint64_t starts) {
    FrameDecision decision;
    const bool started = seenStarts_ && starts != starts_;
    seenStarts_ = true;
    starts_ = starts;
    running_ = running;
    // The values written before a start must reach the line, even if a stop follows at once.
    if (started) frameOwed_ = true;

    if ((running || frameOwed_) && (!sentAny_ || now >= nextSlot_)) {
        decision.sendFrame = true;
        frameOwed_ = false;
        const bool onTime = sentAny_ && now - nextSlot_ <= kSlotTolerance;
        nextSlot_ = (onTime ? nextSlot_ : now) + kFramePeriod;
        sentAny_ = true;
    }

    if (running || started) {
        stopped_ = false;
        toldStopped_ = false;
    } else if (!stopped_) {
        stopped_ = true;
        stoppedSince_ = now;
    }
    if (stopped_ && !toldStopped_ && !frameOwed_ && now - stoppedSince_ >= kStoppedAfter) {
        decision.tellStopped = true;
        toldStopped_ = true;
    }
    return decision;
}

FrameScheduler::TimePoint FrameScheduler::nextDeadline() const {
    TimePoint deadline = TimePoint::max();
    if (running_ || frameOwed_) deadline = nextSlot_;
    if (stopped_ && !toldStopped_) deadline = std::min(deadline, stoppedSince_ + kStoppedAfter);
    return deadline;
}

}  // namespace kvt
