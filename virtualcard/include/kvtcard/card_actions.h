// SPDX-License-Identifier: Apache-2.0
// What a face of the card (its page, its command line) may do to it: set channel slots, black
// out, start and stop output. The same effect as `kvtcard poke` and the library's calls.
#pragma once

#include <cstdint>
#include <span>

#include "kvtcard/card_state.h"
#include "kvtcard/card_wake.h"
#include "kvtdmx32/port_space.h"

namespace kvt {

inline constexpr int kFirstChannel = 1;
inline constexpr int kLastChannel = 512;

// Writes values to the channels from `firstChannel` on (1..512), as `kvtcard poke` writes card
// memory from 1023 + firstChannel. The caller checks that they fit (channelsFit).
void setChannels(CardState& card, int firstChannel, std::span<const std::uint8_t> values);
// Whether `count` channels from `firstChannel` on lie within 1..512.
constexpr bool channelsFit(std::int64_t firstChannel, std::int64_t count) {
    return firstChannel >= kFirstChannel && count >= 1 && firstChannel + count - 1 <= kLastChannel;
}
// All 512 channels 0.
void blackout(CardState& card);
// As the library's vbDMXStart: a read of base+3 (the type code goes to 1017, output runs).
// `waker` wakes the card's sleeping output stage (CardPlug::stageSleeper()).
void startOutput(CardState& card, Port base, StageWaker& waker);
// As the library's vbDMXStop: 0x00 at base+0 and nothing after it, which the card takes as a
// stop within 3 ms.
void stopOutput(CardState& card, Port base, StageWaker& waker);

}  // namespace kvt
