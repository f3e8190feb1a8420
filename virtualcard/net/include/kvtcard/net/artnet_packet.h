// The Art-Net ArtDmx packet that carries one DMX frame.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "kvtcard/dmx_output.h"

namespace kvt::net {

inline constexpr std::uint16_t kArtNetPort = 6454;
inline constexpr std::uint16_t kArtNetMaxPortAddress = 32767;  // 15 bits: net, sub-net, universe
inline constexpr std::size_t kArtDmxPacketSize = 18 + kDmxSlots;

using ArtDmxPacket = std::array<std::uint8_t, kArtDmxPacketSize>;

// sequence 0 tells the receiver not to reorder; senders that count use 1..255.
ArtDmxPacket buildArtDmxPacket(std::uint16_t portAddress, std::uint8_t sequence,
                               const DmxFrame& slots);

// The next ArtDmx sequence number after `sequence`: 1..255, skipping 0.
constexpr std::uint8_t nextArtNetSequence(std::uint8_t sequence) {
    return sequence == 255 ? 1 : static_cast<std::uint8_t>(sequence + 1);
}

}  // namespace kvt::net
