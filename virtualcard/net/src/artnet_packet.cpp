// Lays out the ArtDmx packet (OpCode little-endian, version and length big-endian).
#include "kvtcard/net/artnet_packet.h"

#include <algorithm>
#include <cstring>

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
