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
        lastFrameLeft_ = now;
        sentAny_ = true;
    }

    // A start seen together with a stop ran in between: it is a stop of its own, to be told
    // even if an earlier one was told already. The stop is timed from the look that saw it,
    // whatever woke the stage for that look.
    if (running) {
        stopped_ = false;
        toldStopped_ = false;
    } else if (!stopped_ || started) {
        stopped_ = true;
        stoppedSince_ = now;
        toldStopped_ = false;
    }
    if (!stopped_ || frameOwed_ || !sentAny_) return decision;
    if (onStop_ == OnStop::Release) {
        if (!toldStopped_ && now - stoppedSince_ >= kStoppedAfter) {
            decision.tellStopped = true;
            toldStopped_ = true;
        }
    } else if (!decision.sendFrame && now >= nextKeepAlive()) {
        decision.keepAlive = true;
        // A keep-alive is a packet on the line like a frame: a start after it waits its period.
        nextSlot_ = now + kFramePeriod;
        lastFrameLeft_ = now;
    }
    return decision;
}

void FrameScheduler::frameLeft(TimePoint at) {
    lastFrameLeft_ = std::max(lastFrameLeft_, at);
    nextSlot_ = std::max(nextSlot_, at + kFramePeriod - kSlotTolerance);
}

FrameScheduler::TimePoint FrameScheduler::nextDeadline() const {
    TimePoint deadline = TimePoint::max();
    if (running_ || frameOwed_) deadline = nextSlot_;
    if (!stopped_ || frameOwed_ || !sentAny_) return deadline;
    if (onStop_ == OnStop::Release) {
        if (!toldStopped_) deadline = std::min(deadline, stoppedSince_ + kStoppedAfter);
    } else {
        deadline = std::min(deadline, nextKeepAlive());
    }
    return deadline;
}

}  // namespace kvt
