// Frame timing: at once after each start, then one frame period apart while output runs.
#include "kvtcard/frame_scheduler.h"

namespace kvt {

FrameDecision FrameScheduler::poll(TimePoint now, bool running, std::uint64_t starts) {
    FrameDecision decision;
    const bool started = seenStarts_ && starts != starts_;
    seenStarts_ = true;
    starts_ = starts;

    // A start always puts a frame out, even if a stop already followed it: the values written
    // before the start must reach the line.
    if (started || (running && now >= nextFrame_)) {
        decision.sendFrame = true;
        nextFrame_ = started || now - nextFrame_ >= kFramePeriod ? now + kFramePeriod
                                                                 : nextFrame_ + kFramePeriod;
    }

    if (running || started) {
        stopped_ = false;
        toldStopped_ = false;
    } else if (!stopped_) {
        stopped_ = true;
        stoppedSince_ = now;
    }
    if (stopped_ && !toldStopped_ && now - stoppedSince_ >= kStoppedAfter) {
        decision.tellStopped = true;
        toldStopped_ = true;
    }
    return decision;
}

}  // namespace kvt
