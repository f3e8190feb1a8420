// SPDX-License-Identifier: Apache-2.0
// Lays out the E1.31 packets field by field (all multi-byte fields big-endian).
#include "kvtcard/net/e131_packet.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "kvtcard/net/utf8_prefix.h"

namespace kvt::net {
namespace {

// Builds two kinds of sACN packet: DMX data of a fixed size and universe lists that grow with
// their content. Both builders start from zeroed bytes, let shared helpers write the root layer
// and the source name, and then fill the other layers at fixed offsets. Each length field counts
// from its own position to the end of the packet, so the buffer must have its final size before a
// layer is written.
constexpr std::uint16_t kFlags = 0x7000;
constexpr std::uint8_t kOptionStreamTerminated = 0x40;

template <typename Bytes>
void put16(Bytes& p, std::size_t at, std::uint16_t v) {
    p[at] = static_cast<std::uint8_t>(v >> 8);
    p[at + 1] = static_cast<std::uint8_t>(v);
}

template <typename Bytes>
void put32(Bytes& p, std::size_t at, std::uint32_t v) {
    put16(p, at, static_cast<std::uint16_t>(v >> 16));
    put16(p, at + 2, static_cast<std::uint16_t>(v));
}

template <typename Bytes>
void putRootLayer(Bytes& p, std::uint32_t vector, const Cid& cid) {
    const auto size = static_cast<std::uint16_t>(p.size());
    put16(p, 0, 0x0010);  // preamble size
    put16(p, 2, 0x0000);  // post-amble size
    // Nine characters and the three written NULs fill the 12-byte field.
    std::memcpy(&p[4], "ASC-E1.17\0\0\0", 12);
    // The low 12 bits hold the length, the upper four the flags. For 638 bytes, 638 - 16 = 622 =
    // 0x26E, stored as 0x726E; a length of 0x1000 or more would run into the flags.
    put16(p, 16, static_cast<std::uint16_t>(kFlags | (size - 16)));
    put32(p, 18, vector);
    std::copy(cid.begin(), cid.end(), p.begin() + 22);
}

template <typename Bytes>
void putSourceName(Bytes& p, std::size_t at, std::string_view name) {
    // Leaves at least one byte of the field free. No NUL is written here, so the field has to be
    // zero beforehand to end the text.
    const std::size_t length = utf8Prefix(name, kE131SourceNameSize - 1);
    std::memcpy(&p[at], name.data(), length);
}

}  // namespace

E131DataPacket buildE131DataPacket(const E131DataHeader& header, const DmxFrame& slots) {
    E131DataPacket p{};
    constexpr auto size = static_cast<std::uint16_t>(kE131DataPacketSize);
    putRootLayer(p, 0x00000004, header.cid);  // VECTOR_ROOT_E131_DATA
    // Framing layer
    put16(p, 38, static_cast<std::uint16_t>(kFlags | (size - 38)));
    put32(p, 40, 0x00000002);  // VECTOR_E131_DATA_PACKET
    putSourceName(p, 44, header.sourceName);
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
    // The start code counts as a property too: 512 slots give 513, sent as 0x02 0x01.
    put16(p, 123, static_cast<std::uint16_t>(kDmxSlots + 1));  // property value count
    p[125] = 0x00;                                             // start code
    std::copy(slots.begin(), slots.end(), p.begin() + 126);
    return p;
}

std::vector<std::uint8_t> buildE131DiscoveryPacket(const Cid& cid, std::string_view sourceName,
                                                   std::uint8_t page, std::uint8_t lastPage,
                                                   std::span<const std::uint16_t> universes) {
    // Longer lists have to be split by the caller, who also numbers the pages; nothing is cut off
    // silently.
    if (universes.size() > kE131UniversesPerDiscoveryPage)
        throw std::length_error("more universes than one discovery page holds");
    // E1.31 wants the list in ascending order. Sorting a copy leaves the caller's data alone;
    // duplicates stay in.
    std::vector<std::uint16_t> sorted(universes.begin(), universes.end());
    std::sort(sorted.begin(), sorted.end());
    // Two bytes per universe after 120 fixed ones: three universes give 126 bytes, and the layer
    // at 112 then has length 14, stored as 0x700E. An empty list gives a packet of 120 bytes.
    std::vector<std::uint8_t> p(120 + 2 * sorted.size(), 0);
    const auto size = static_cast<std::uint16_t>(p.size());
    putRootLayer(p, 0x00000008, cid);  // VECTOR_ROOT_E131_EXTENDED
    // Framing layer
    put16(p, 38, static_cast<std::uint16_t>(kFlags | (size - 38)));
    put32(p, 40, 0x00000002);  // VECTOR_E131_EXTENDED_DISCOVERY
    putSourceName(p, 44, sourceName);
    // 108..111 reserved, zero
    // Universe discovery layer
    put16(p, 112, static_cast<std::uint16_t>(kFlags | (size - 112)));
    put32(p, 114, 0x00000001);  // VECTOR_UNIVERSE_DISCOVERY_UNIVERSE_LIST
    p[118] = page;
    p[119] = lastPage;
    for (std::size_t i = 0; i < sorted.size(); ++i) put16(p, 120 + 2 * i, sorted[i]);
    return p;
}

}  // namespace kvt::net
