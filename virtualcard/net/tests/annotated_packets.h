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

}  // namespace kvt::net::testing
