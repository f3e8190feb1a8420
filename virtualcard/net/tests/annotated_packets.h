// SPDX-License-Identifier: Apache-2.0
// The sACN and ArtDmx packets written out field by field, independently of the builders: what
// the builders and the packets captured from the outputs are compared with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kvtcard/dmx_output.h"

namespace kvt::net::testing {

inline std::vector<std::uint8_t> annotatedE131Packet(const std::vector<std::uint8_t>& cid,
                                                     const std::string& sourceName,
                                                     std::uint16_t universe, std::uint8_t sequence,
                                                     std::uint8_t options, const DmxFrame& slots) {
    // clang-format off
    std::vector<std::uint8_t> p = {
        0x00, 0x10,                                            // preamble size
        0x00, 0x00,                                            // post-amble size
        'A', 'S', 'C', '-', 'E', '1', '.', '1', '7', 0, 0, 0,  // ACN packet identifier
        0x72, 0x6e,                                            // root flags, length 638-16 = 622
        0x00, 0x00, 0x00, 0x04,                                // root vector: E1.31 data
    };
    // clang-format on
    p.insert(p.end(), cid.begin(), cid.end());  // CID, 16 bytes
    const std::vector<std::uint8_t> framing = {
        0x72, 0x58,              // framing flags, length 638-38 = 600
        0x00, 0x00, 0x00, 0x02,  // framing vector: data packet
    };
    p.insert(p.end(), framing.begin(), framing.end());
    p.insert(p.end(), sourceName.begin(), sourceName.end());  // source name,
    p.resize(44 + 64, 0);                                     // NUL-padded to 64 bytes
    // clang-format off
    const std::vector<std::uint8_t> rest = {
        100,                                        // priority
        0x00, 0x00,                                 // synchronisation address: none
        sequence,                                   // sequence number
        options,                                    // options: 0x40 stream terminated
        static_cast<std::uint8_t>(universe >> 8),   // universe, high byte
        static_cast<std::uint8_t>(universe),        //           low byte
        0x72, 0x0b,                                 // DMP flags, length 638-115 = 523
        0x02,                                       // DMP vector: set property
        0xa1,                                       // address and data type
        0x00, 0x00,                                 // first property address
        0x00, 0x01,                                 // address increment
        0x02, 0x01,                                 // property value count: 513
        0x00,                                       // start code
    };
    // clang-format on
    p.insert(p.end(), rest.begin(), rest.end());
    p.insert(p.end(), slots.begin(), slots.end());  // the 512 slots
    return p;
}

inline std::vector<std::uint8_t> annotatedArtDmxPacket(std::uint16_t portAddress,
                                                       std::uint8_t sequence,
                                                       const DmxFrame& slots) {
    // clang-format off
    std::vector<std::uint8_t> p = {
        'A', 'r', 't', '-', 'N', 'e', 't', 0,            // ID
        0x00, 0x50,                                      // OpCode OpDmx, low byte first
        0x00, 0x0e,                                      // protocol version 14
        sequence,                                        // sequence
        0x00,                                            // physical port
        static_cast<std::uint8_t>(portAddress & 0xFF),   // SubUni: sub-net, universe
        static_cast<std::uint8_t>(portAddress >> 8),     // Net
        0x02, 0x00,                                      // length 512, high byte first
    };
    // clang-format on
    p.insert(p.end(), slots.begin(), slots.end());
    return p;
}

inline std::vector<std::uint8_t> annotatedE131DiscoveryPacket(
    const std::vector<std::uint8_t>& cid, const std::string& sourceName,
    const std::vector<std::uint16_t>& sortedUniverses) {
    const auto length = static_cast<std::uint16_t>(120 + 2 * sortedUniverses.size());
    const auto flagsAndLength = [&](std::uint16_t from) {
        const auto v = static_cast<std::uint16_t>(0x7000 | (length - from));
        return std::vector<std::uint8_t>{static_cast<std::uint8_t>(v >> 8),
                                         static_cast<std::uint8_t>(v)};
    };
    // clang-format off
    std::vector<std::uint8_t> p = {
        0x00, 0x10,                                            // preamble size
        0x00, 0x00,                                            // post-amble size
        'A', 'S', 'C', '-', 'E', '1', '.', '1', '7', 0, 0, 0,  // ACN packet identifier
    };
    // clang-format on
    const auto append = [&](const std::vector<std::uint8_t>& bytes) {
        p.insert(p.end(), bytes.begin(), bytes.end());
    };
    append(flagsAndLength(16));                      // root flags and length
    append({0x00, 0x00, 0x00, 0x08});                // root vector: E1.31 extended
    append(cid);                                     // CID, 16 bytes
    append(flagsAndLength(38));                      // framing flags and length
    append({0x00, 0x00, 0x00, 0x02});                // framing vector: universe discovery
    append({sourceName.begin(), sourceName.end()});  // source name,
    p.resize(44 + 64, 0);                            // NUL-padded to 64 bytes
    append({0, 0, 0, 0});                            // reserved
    append(flagsAndLength(112));                     // discovery layer flags and length
    append({0x00, 0x00, 0x00, 0x01});                // discovery vector: universe list
    append({0x00});                                  // page
    append({0x00});                                  // last page
    for (const std::uint16_t u : sortedUniverses)    // universes, ascending
        append({static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u)});
    return p;
}

inline std::vector<std::uint8_t> annotatedArtPollPacket() {
    // clang-format off
    return {
        'A', 'r', 't', '-', 'N', 'e', 't', 0,  // ID
        0x00, 0x20,                            // OpCode OpPoll, low byte first
        0x00, 0x0e,                            // protocol version 14
        0x00,                                  // flags: reply only when polled
        0x00,                                  // diagnostics priority
    };
    // clang-format on
}

// The card's ArtPollReply at 10.201.0.1.
inline std::vector<std::uint8_t> annotatedArtPollReplyPacket(
    std::uint16_t portAddress, const std::vector<std::uint8_t>& mac, const std::string& shortName,
    const std::string& longName, bool sending, const std::string& report,
    std::uint8_t bindIndex = 1) {
    const auto net = static_cast<std::uint8_t>(portAddress >> 8);
    const auto subNet = static_cast<std::uint8_t>((portAddress >> 4) & 0x0F);
    const auto universe = static_cast<std::uint8_t>(portAddress & 0x0F);
    // clang-format off
    std::vector<std::uint8_t> p = {
        'A', 'r', 't', '-', 'N', 'e', 't', 0,  // 0 ID
        0x00, 0x21,                            // 8 OpCode OpPollReply, low byte first
        10, 201, 0, 1,                         // 10 IP address
        0x36, 0x19,                            // 14 port 6454, low byte first
        0x00, 0x01,                            // 16 firmware version 1
        net,                                   // 18 NetSwitch
        subNet,                                // 19 SubSwitch
        0x00, 0xff,                            // 20 OEM code: unknown
        0x00,                                  // 22 UBEA version: none
        0x10,                                  // 23 Status1: addresses set at the card
        0xf0, 0x7f,                            // 24 ESTA code 0x7ff0, low byte first
    };
    // clang-format on
    const auto text = [&](const std::string& t, std::size_t field) {
        const std::size_t at = p.size();
        p.insert(p.end(), t.begin(), t.end());
        p.resize(at + field, 0);
    };
    text(shortName, 18);  // 26 short name
    text(longName, 64);   // 44 long name
    text(report, 64);     // 108 node report
    // clang-format off
    const std::vector<std::uint8_t> rest = {
        0x00, 0x01,                       // 172 one port
        0x40, 0x00, 0x00, 0x00,           // 174 port types: input onto Art-Net, DMX-512
        static_cast<std::uint8_t>(sending ? 0x80 : 0x00), 0, 0, 0,  // 178 GoodInput
        0x00, 0x00, 0x00, 0x00,           // 182 GoodOutputA
        universe, 0x00, 0x00, 0x00,       // 186 SwIn
        0x00, 0x00, 0x00, 0x00,           // 190 SwOut
        0x00,                             // 194 sACN priority
        0x00,                             // 195 SwMacro
        0x00,                             // 196 SwRemote
        0x00, 0x00, 0x00,                 // 197 spare
        0x01,                             // 200 style: controller
    };
    // clang-format on
    p.insert(p.end(), rest.begin(), rest.end());
    p.insert(p.end(), mac.begin(), mac.end());  // 201 MAC, high byte first
    // clang-format off
    const std::vector<std::uint8_t> tail = {
        10, 201, 0, 1,                    // 207 BindIp
        bindIndex,                        // 211 BindIndex: 1 for the card at 0x100, 3 at 0x140
        0x08,                             // 212 Status2: 15-bit port-addresses
        0x00, 0x00, 0x00, 0x00,           // 213 GoodOutputB
        0x00,                             // 217 Status3
        0, 0, 0, 0, 0, 0,                 // 218 default responder UID
        0x00, 0x00,                       // 224 user
        0x00, 44,                         // 226 refresh rate 44 Hz
    };
    // clang-format on
    p.insert(p.end(), tail.begin(), tail.end());
    p.resize(239, 0);  // 228 filler
    return p;
}

}  // namespace kvt::net::testing
