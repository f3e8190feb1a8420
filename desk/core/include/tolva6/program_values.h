// SPDX-License-Identifier: Apache-2.0
// The program-wide values that the handlers and the module Funktionen share; all 0 at start.
#pragma once

#include <array>
#include <cstdint>

#include "tolva6/desk_controls.h"

namespace tolva6 {

struct ProgramValues {
    // 0 for no card, else the base port the last probe returned (256, 288, 320 or 352).
    std::int32_t CardAddress = 0;
    // Channel levels in percent, 0..100.
    std::array<std::int16_t, kChannels> Level{};
    // DMX channel per channel: 0 until start-up fills it, then 1..100 and pairwise distinct.
    std::array<std::int16_t, kChannels> Patch{};
    // Bytes written by the most recent firmware load.
    std::int16_t BytesLoaded = 0;
};

// A card counts as present from this base port on.
constexpr std::int32_t kLowestCardAddress = 256;

}  // namespace tolva6
