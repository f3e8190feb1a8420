// SPDX-License-Identifier: Apache-2.0
// The Art-Net packets of the card: ArtDmx that carries one DMX frame, and ArtPoll and
// ArtPollReply with which controllers and nodes find each other.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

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

inline constexpr std::uint16_t kOpPoll = 0x2000;
inline constexpr std::uint16_t kOpPollReply = 0x2100;
inline constexpr std::uint16_t kOpDmx = 0x5000;
inline constexpr std::size_t kArtPollPacketSize = 14;
inline constexpr std::size_t kArtPollReplyPacketSize = 239;

// The OpCode of an Art-Net packet (ID "Art-Net", protocol version 14 or later); nothing for
// anything else.
std::optional<std::uint16_t> artNetOpCode(std::span<const std::uint8_t> packet);

// ArtPoll: reply when polled, no diagnostics.
std::array<std::uint8_t, kArtPollPacketSize> buildArtPollPacket();

// What the card tells controllers about itself in its ArtPollReply.
struct ArtPollReplyFields {
    std::uint32_t ip = 0;  // host byte order
    std::array<std::uint8_t, 6> mac{};
    std::uint16_t portAddress = 0;  // the card's DMX line, an Art-Net input
    std::string shortName;          // cut to 17 bytes
    std::string longName;           // cut to 63 bytes
    bool sending = false;           // GoodInput: data received on the input
    std::uint16_t replyCount = 0;   // counts the replies in the node report
    // 1 for the first card of a machine; each card its own, so that node lists that key on IP
    // and BindIndex keep two cards of one machine apart.
    std::uint8_t bindIndex = 1;
};

std::array<std::uint8_t, kArtPollReplyPacketSize> buildArtPollReplyPacket(
    const ArtPollReplyFields& fields);

// What a controller learns from a node's ArtPollReply.
struct ArtNetNodeReply {
    std::uint32_t ip = 0;  // host byte order
    std::uint8_t bindIndex = 0;
    std::vector<std::uint16_t> outputs;  // port-addresses the node outputs as DMX
};

// Reads an ArtPollReply; nothing when the packet is not one or is too short. Nodes of Art-Net
// versions before 4 send shorter replies; the fields up to the SwOut ones are enough.
std::optional<ArtNetNodeReply> parseArtPollReply(std::span<const std::uint8_t> packet);

}  // namespace kvt::net
