// Lays out the E1.31 data packet field by field (all multi-byte fields big-endian).
#include "kvtcard/net/e131_packet.h"

#include <algorithm>
#include <cstring>

namespace kvt::net {
namespace {

constexpr std::uint16_t kFlags = 0x7000;
constexpr std::uint8_t kOptionStreamTerminated = 0x40;

void put16(E131DataPacket& p, std::size_t at, std::uint16_t v) {
    p[at] = static_cast<std::uint8_t>(v >> 8);
    p[at + 1] = static_cast<std::uint8_t>(v);
}

void put32(E131DataPacket& p, std::size_t at, std::uint32_t v) {
    put16(p, at, static_cast<std::uint16_t>(v >> 16));
    put16(p, at + 2, static_cast<std::uint16_t>(v));
}

// The longest prefix of at most `limit` bytes that does not split a UTF-8 sequence.
std::size_t utf8Prefix(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text.size();
    std::size_t n = limit;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return n;
}

}  // namespace

E131DataPacket buildE131DataPacket(const E131DataHeader& header, const DmxFrame& slots) {
    E131DataPacket p{};
    constexpr auto size = static_cast<std::uint16_t>(kE131DataPacketSize);
    // Root layer
    put16(p, 0, 0x0010);  // preamble size
    put16(p, 2, 0x0000);  // post-amble size
    std::memcpy(&p[4], "ASC-E1.17\0\0\0", 12);
    put16(p, 16, static_cast<std::uint16_t>(kFlags | (size - 16)));
    put32(p, 18, 0x00000004);  // VECTOR_ROOT_E131_DATA
    std::copy(header.cid.begin(), header.cid.end(), p.begin() + 22);
    // Framing layer
    put16(p, 38, static_cast<std::uint16_t>(kFlags | (size - 38)));
    put32(p, 40, 0x00000002);  // VECTOR_E131_DATA_PACKET
    const std::size_t nameLength = utf8Prefix(header.sourceName, kE131SourceNameSize - 1);
    std::memcpy(&p[44], header.sourceName.data(), nameLength);
    p[108] = header.priority;
    put16(p, 109, 0);  // synchronisation address: none
    p[111] = header.sequence;
    p[112] = header.streamTerminated ? kOptionStreamTerminated : 0;
    put16(p, 113, header.universe);
    // DMP layer
    put16(p, 115, static_cast<std::uint16_t>(kFlags | (size - 115)));
    p[117] = 0x02;                                             // VECTOR_DMP_SET_PROPERTY
    p[118] = 0xA1;                                             // address and data type
    put16(p, 119, 0x0000);                                     // first property address
    put16(p, 121, 0x0001);                                     // address increment
    put16(p, 123, static_cast<std::uint16_t>(kDmxSlots + 1));  // property value count
    p[125] = 0x00;                                             // start code
    std::copy(slots.begin(), slots.end(), p.begin() + 126);
    return p;
}

}  // namespace kvt::net
