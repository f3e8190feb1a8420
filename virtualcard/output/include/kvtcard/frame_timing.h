// SPDX-License-Identifier: Apache-2.0
// The pace of DMX frames on the line, which the output stage keeps and its outputs rely on.
#pragma once

#include <chrono>

namespace kvt {

// What receivers see once the card's output stops.
enum class OnStop {
    Release,  // the outputs are told (sACN ends its stream, Art-Net falls silent)
    Hold,     // the last frame goes again at E1.31's keep-alive pace, so the rig keeps its look
};

// A full DMX-512 universe on the line: break 88 us, mark after break 8 us, start code and 512
// slots of 44 us each. About 44.1 frames per second.
inline constexpr std::chrono::nanoseconds kFramePeriod{(88 + 8 + 513 * 44) * 1000};
// A frame that leaves within this of its slot keeps the stage's pace; one that leaves later (a
// start on an idle line, a stage held up) sets the pace anew from itself. It is how late a
// sleeping stage may wake, so frames are never closer than a period less this.
inline constexpr std::chrono::nanoseconds kSlotTolerance{1'000'000};
// Output that has stayed stopped this long is reported to the outputs; the desk's stop and start
// inside one tick take microseconds and never reach it.
inline constexpr std::chrono::nanoseconds kStoppedAfter = 4 * kFramePeriod;
// With output stopped and told to hold, the last frame goes again this often: E1.31 wants a
// source whose data does not change to send a keep-alive every 800 ms to 1 s, and the middle of
// that leaves room for a stage that wakes late.
inline constexpr std::chrono::nanoseconds kKeepAlivePeriod{900'000'000};
// A 0x00 at base+0 with nothing after it for this long is a stop. The base+1 write of an address
// write follows within nanoseconds; this is far longer than any such gap, far shorter than a frame.
inline constexpr std::chrono::nanoseconds kLoneStopAfter{3'000'000};

}  // namespace kvt
