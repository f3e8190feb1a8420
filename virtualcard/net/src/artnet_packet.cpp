// SPDX-License-Identifier: Apache-2.0
// Lays out and reads the Art-Net packets (OpCode, port and ESTA code little-endian; version,
// length, OEM and addresses big-endian).
#include "kvtcard/net/artnet_packet.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kvtcard/net/utf8_prefix.h"

namespace kvt::net {

ArtDmxPacket buildArtDmxPacket(std::uint16_t portAddress, std::uint8_t sequence,
                               const DmxFrame& slots) {
    ArtDmxPacket p{};
    std::memcpy(&p[0], "Art-Net", 8);  // with its NUL
    p[8] = 0x00;                       // OpDmx 0x5000, low byte first
    p[9] = 0x50;
    p[10] = 0;  // protocol version 14, high byte first
    p[11] = 14;
    p[12] = sequence;
    p[13] = 0;  // physical input port: the card has one line
    p[14] = static_cast<std::uint8_t>(portAddress & 0xFF);         // SubUni
    p[15] = static_cast<std::uint8_t>((portAddress >> 8) & 0x7F);  // Net
    p[16] = static_cast<std::uint8_t>(kDmxSlots >> 8);
    p[17] = static_cast<std::uint8_t>(kDmxSlots & 0xFF);
    std::copy(slots.begin(), slots.end(), p.begin() + 18);
    return p;
}

}  // namespace kvt::net

namespace kvt::net {
namespace {

constexpr std::uint8_t kProtocolVersion = 14;
constexpr std::uint16_t kOemUnknown = 0x00FF;     // Art-Net's OEM code for "unknown"
constexpr std::uint16_t kEstaPrototype = 0x7FF0;  // ESTA's range for unregistered devices
constexpr std::uint8_t kStyleController = 0x01;   // StController: a desk's output
constexpr std::uint8_t kPortInputDmx = 0x40;      // can input onto Art-Net; DMX-512 protocol
constexpr std::uint8_t kGoodInputData = 0x80;     // data received
// Status1: port-addresses set by front-panel controls (here: the command line); indicators
// unknown. Status2: 15-bit port-addresses (Art-Net 3 and 4).
constexpr std::uint8_t kStatus1 = 0x10;
constexpr std::uint8_t kStatus2 = 0x08;
constexpr std::uint16_t kReportPowerOk = 0x0001;  // RcPowerOk

template <std::size_t N>
void putHeader(std::array<std::uint8_t, N>& p, std::uint16_t opCode) {
    std::memcpy(&p[0], "Art-Net", 8);
    p[8] = static_cast<std::uint8_t>(opCode & 0xFF);  // low byte first
    p[9] = static_cast<std::uint8_t>(opCode >> 8);
}

template <std::size_t N>
void putText(std::array<std::uint8_t, N>& p, std::size_t at, std::size_t field,
             const std::string& text) {
    const std::size_t length = utf8Prefix(text, field - 1);  // NUL-terminated
    std::memcpy(&p[at], text.data(), length);
}

template <std::size_t N>
void putIp(std::array<std::uint8_t, N>& p, std::size_t at, std::uint32_t ip) {
    for (int i = 0; i < 4; ++i)
        p[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(ip >> (24 - 8 * i));
}

}  // namespace

std::optional<std::uint16_t> artNetOpCode(std::span<const std::uint8_t> packet) {
    if (packet.size() < 10 || std::memcmp(packet.data(), "Art-Net", 8) != 0) return std::nullopt;
    return static_cast<std::uint16_t>(packet[8] | (packet[9] << 8));
}

std::array<std::uint8_t, kArtPollPacketSize> buildArtPollPacket() {
    std::array<std::uint8_t, kArtPollPacketSize> p{};
    putHeader(p, kOpPoll);
    p[10] = 0;
    p[11] = kProtocolVersion;
    p[12] = 0;  // Flags: reply only when polled, no diagnostics
    p[13] = 0;  // DiagPriority
    return p;
}

std::array<std::uint8_t, kArtPollReplyPacketSize> buildArtPollReplyPacket(
    const ArtPollReplyFields& f) {
    std::array<std::uint8_t, kArtPollReplyPacketSize> p{};
    putHeader(p, kOpPollReply);
    putIp(p, 10, f.ip);
    p[14] = static_cast<std::uint8_t>(kArtNetPort & 0xFF);  // port, low byte first
    p[15] = static_cast<std::uint8_t>(kArtNetPort >> 8);
    p[16] = 0;  // firmware version 1
    p[17] = 1;
    p[18] = static_cast<std::uint8_t>((f.portAddress >> 8) & 0x7F);  // NetSwitch
    p[19] = static_cast<std::uint8_t>((f.portAddress >> 4) & 0x0F);  // SubSwitch
    p[20] = static_cast<std::uint8_t>(kOemUnknown >> 8);             // OEM, high byte first
    p[21] = static_cast<std::uint8_t>(kOemUnknown & 0xFF);
    p[22] = 0;  // no UBEA
    p[23] = kStatus1;
    p[24] = static_cast<std::uint8_t>(kEstaPrototype & 0xFF);  // ESTA code, low byte first
    p[25] = static_cast<std::uint8_t>(kEstaPrototype >> 8);
    putText(p, 26, 18, f.shortName);
    putText(p, 44, 64, f.longName);
    char report[64];
    std::snprintf(report, sizeof report, "#%04x [%04u] %s", kReportPowerOk,
                  static_cast<unsigned>(f.replyCount % 10000), f.sending ? "sendet" : "bereit");
    putText(p, 108, 64, report);
    p[172] = 0;  // NumPorts: the card's one DMX line
    p[173] = 1;
    p[174] = kPortInputDmx;                                    // PortTypes[0]
    p[178] = f.sending ? kGoodInputData : 0;                   // GoodInput[0]
    p[186] = static_cast<std::uint8_t>(f.portAddress & 0x0F);  // SwIn[0]
    p[200] = kStyleController;
    std::copy(f.mac.begin(), f.mac.end(), p.begin() + 201);  // MAC, high byte first
    putIp(p, 207, f.ip);                                     // BindIp: the root device
    p[211] = f.bindIndex;                                    // BindIndex
    p[212] = kStatus2;
    p[226] = 0;  // refresh rate: DMX-512's 44 frames per second
    p[227] = 44;
    return p;
}

std::optional<ArtNetNodeReply> parseArtPollReply(std::span<const std::uint8_t> p) {
    constexpr std::size_t kThroughSwOut = 194;
    if (artNetOpCode(p) != kOpPollReply || p.size() < kThroughSwOut) return std::nullopt;
    ArtNetNodeReply reply;
    reply.ip = (std::uint32_t{p[10]} << 24) | (std::uint32_t{p[11]} << 16) |
               (std::uint32_t{p[12]} << 8) | p[13];
    reply.bindIndex = p.size() > 211 ? p[211] : 0;
    const auto net = static_cast<std::uint16_t>((p[18] & 0x7F) << 8);
    const auto subNet = static_cast<std::uint16_t>((p[19] & 0x0F) << 4);
    const std::size_t ports = std::min<std::size_t>(p[173], 4);
    for (std::size_t i = 0; i < ports; ++i) {
        if ((p[174 + i] & 0x80) == 0) continue;  // this port cannot output from Art-Net
        reply.outputs.push_back(static_cast<std::uint16_t>(net | subNet | (p[190 + i] & 0x0F)));
    }
    return reply;
}

}  // namespace kvt::net
