// SPDX-License-Identifier: Apache-2.0
// The E1.31 (sACN) packets: the data packet that carries one DMX frame, and the universe
// discovery packet with which a source announces its universes.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "kvtcard/dmx_output.h"

namespace kvt::net {

inline constexpr std::uint16_t kE131Port = 5568;
inline constexpr std::uint16_t kE131MinUniverse = 1;
inline constexpr std::uint16_t kE131MaxUniverse = 63999;
inline constexpr std::size_t kE131SourceNameSize = 64;
// Root, framing and DMP layers with the start code and all 512 slots.
inline constexpr std::size_t kE131DataPacketSize = 126 + kDmxSlots;

using Cid = std::array<std::uint8_t, 16>;
using E131DataPacket = std::array<std::uint8_t, kE131DataPacketSize>;

struct E131DataHeader {
    Cid cid{};
    // UTF-8; cut to 63 bytes at a character boundary so that the field stays NUL-terminated.
    std::string_view sourceName;
    std::uint8_t priority = 100;
    std::uint16_t universe = 1;
    std::uint8_t sequence = 0;
    bool streamTerminated = false;
};

// Start code 0, no preview, no synchronisation universe.
E131DataPacket buildE131DataPacket(const E131DataHeader& header, const DmxFrame& slots);

// 239.255.hi.lo in host byte order.
constexpr std::uint32_t e131MulticastGroup(std::uint16_t universe) {
    return (239u << 24) | (255u << 16) | universe;
}

// Universe discovery: sent to the group of universe 64214 (239.255.250.214) every 10 s.
inline constexpr std::uint16_t kE131DiscoveryUniverse = 64214;
inline constexpr std::chrono::seconds kE131DiscoveryInterval{10};
inline constexpr std::size_t kE131UniversesPerDiscoveryPage = 512;

// One page of a universe discovery packet: the universes in ascending order (they are sorted
// here), at most 512 of them. The source name is cut as in the data packet.
std::vector<std::uint8_t> buildE131DiscoveryPacket(const Cid& cid, std::string_view sourceName,
                                                   std::uint8_t page, std::uint8_t lastPage,
                                                   std::span<const std::uint16_t> universes);

}  // namespace kvt::net
