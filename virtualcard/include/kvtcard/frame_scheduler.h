// When the output stage forms a frame and when it tells its outputs that output has stopped.
#pragma once

#include <chrono>
#include <cstdint>

namespace kvt {

// A full DMX-512 universe on the line: break 88 us, mark after break 8 us, start code and 512
// slots of 44 us each. About 44.1 frames per second.
inline constexpr std::chrono::nanoseconds kFramePeriod{(88 + 8 + 513 * 44) * 1000};
// Output that has stayed stopped this long is reported to the outputs; the desk's stop and start
// inside one tick take microseconds and never reach it.
inline constexpr std::chrono::nanoseconds kStoppedAfter = 4 * kFramePeriod;
// A 0x00 at base+0 with nothing after it for this long is a stop. The base+1 write of an address
// write follows within nanoseconds; this is far longer than any such gap, far shorter than a frame.
inline constexpr std::chrono::nanoseconds kLoneStopAfter{3'000'000};

struct FrameDecision {
    bool sendFrame = false;
    bool tellStopped = false;
};

// Pure timing logic, fed by the stage's polling loop; the time is any monotonic clock.
class FrameScheduler {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // running and starts are the card's state at `now` (starts counts reads of base+3).
    FrameDecision poll(TimePoint now, bool running, std::uint64_t starts);
    // When the stage needs to look again at the latest, for its periodic frame.
    TimePoint nextFrameDue() const { return nextFrame_; }

  private:
    bool seenStarts_ = false;
    std::uint64_t starts_ = 0;
    TimePoint nextFrame_{};
    bool stopped_ = true;
    TimePoint stoppedSince_{};
    bool toldStopped_ = true;  // nothing has been sent yet, so there is nothing to stop
};

}  // namespace kvt
