// SPDX-License-Identifier: Apache-2.0
// The E1.31 data packet, byte by byte against an annotated packet.
#include "kvtcard/net/e131_packet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "annotated_packets.h"

namespace kvt::net {
namespace {

using ::testing::ElementsAreArray;

// Builds E1.31 data and discovery packets and compares them byte for byte with packets from the
// annotated helpers, which are given the same inputs separately. The data tests fill a header,
// pass it with a frame to the builder and match the whole result, so a misplaced field shows up as
// a differing byte. The name tests look only at the 64-byte name field and the byte after it. The
// multicast tests check plain address arithmetic. No socket is opened and no state is shared
// between tests.
DmxFrame rampFrame() {
    DmxFrame f{};
    // The cast wraps modulo 256: slot index 36 gives 255 and index 37 gives 262, stored as 6.
    // Neighbouring slots always differ, so a frame copied one byte off cannot match.
    for (std::size_t i = 0; i < f.size(); ++i) f[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return f;
}

TEST(E131DataPacket, MatchesAnnotatedPacket) {
    E131DataHeader h;
    h.cid = {0x4f, 0x4c, 0x41, 0x00, 0x11, 0x22, 0x43, 0x44,
             0x85, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc};
    h.sourceName = "KVT-Karte 0x100";
    h.priority = 100;
    // The high and low bytes differ, so a packet with the two swapped would fail the comparison.
    h.universe = 0x1234;
    h.sequence = 0xFE;
    const DmxFrame slots = rampFrame();

    const auto expected = testing::annotatedE131Packet(
        {h.cid.begin(), h.cid.end()}, "KVT-Karte 0x100", 0x1234, 0xFE, 0x00, slots);
    // Checked first and fatally, so a wrongly sized expectation is not mistaken for a fault of the
    // builder.
    ASSERT_EQ(expected.size(), kE131DataPacketSize);

    EXPECT_THAT(buildE131DataPacket(h, slots), ElementsAreArray(expected));
}

TEST(E131DataPacket, StreamTerminatedSetsItsOptionBit) {
    E131DataHeader h;
    h.cid.fill(1);
    h.sourceName = "x";
    h.universe = 63999;
    h.sequence = 3;
    // The expected packet carries this as 0x40 in its options byte, where the test above expects
    // 0x00.
    h.streamTerminated = true;
    EXPECT_THAT(buildE131DataPacket(h, DmxFrame{}),
                ElementsAreArray(testing::annotatedE131Packet(std::vector<std::uint8_t>(16, 1), "x",
                                                              63999, 3, 0x40, DmxFrame{})));
}

struct NameCase {
    const char* name;
    std::string input;
    std::string field;  // what the 64-byte field holds before its NUL padding
};

class E131SourceName : public ::testing::TestWithParam<NameCase> {};

TEST_P(E131SourceName, IsCutToStayNulTerminatedUtf8) {
    E131DataHeader h;
    h.sourceName = GetParam().input;
    const auto packet = buildE131DataPacket(h, DmxFrame{});
    // The explicit length keeps the NULs in the string. The field covers bytes 44 to 107, which
    // makes byte 108 the first one after it.
    const std::string field(reinterpret_cast<const char*>(&packet[44]), 64);
    EXPECT_EQ(field.substr(0, GetParam().field.size()), GetParam().field);
    // The prefix check alone would accept a name cut too late; this requires every remaining byte
    // to be NUL. For a 63-byte name that leaves exactly one byte, the terminator.
    EXPECT_EQ(field.find_first_not_of('\0', GetParam().field.size()), std::string::npos);
    EXPECT_EQ(packet[108], 100) << "the name must not run into the priority";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, E131SourceName,
    ::testing::Values(NameCase{"short", "Bühne", "Bühne"},
                      NameCase{"exactly63", std::string(63, 'a'), std::string(63, 'a')},
                      NameCase{"tooLong", std::string(70, 'b'), std::string(63, 'b')},
                      // 62 ASCII bytes and a two-byte "ü": the ü would need bytes 62 and 63.
                      NameCase{"umlautAtTheCut", std::string(62, 'c') + "ü", std::string(62, 'c')}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(E131DiscoveryPacket, MatchesAnnotatedPacketWithTheUniversesSorted) {
    Cid cid{};
    for (std::size_t i = 0; i < cid.size(); ++i) cid[i] = static_cast<std::uint8_t>(0xA0 + i);
    // Deliberately out of order: 0x0102 is 258, so the packet must list 7, 258, 63999. At two
    // bytes each, three universes take 6 of the 126 bytes.
    const std::uint16_t universes[] = {63999, 7, 0x0102};
    const auto expected = testing::annotatedE131DiscoveryPacket(
        {cid.begin(), cid.end()}, "KVT-Karte 0x100 (pult)", {7, 0x0102, 63999});
    ASSERT_EQ(expected.size(), 126u);
    EXPECT_THAT(buildE131DiscoveryPacket(cid, "KVT-Karte 0x100 (pult)", 0, 0, universes),
                ElementsAreArray(expected));
}

TEST(E131DiscoveryPacket, OneUniverseIsOneHundredTwentyTwoBytesToItsGroup) {
    const std::uint16_t universe[] = {1};
    EXPECT_EQ(buildE131DiscoveryPacket(Cid{}, "x", 0, 0, universe).size(), 122u);
    EXPECT_EQ(e131MulticastGroup(kE131DiscoveryUniverse), 0xEFFFFAD6u);  // 239.255.250.214
}

// The universe fills the low 16 bits below 239.255. For example 63999 is 0xF9FF, giving 249 and
// 255, and 256 shows the carry into the third byte.
TEST(E131MulticastGroup, IsHighAndLowByteOfTheUniverse) {
    EXPECT_EQ(e131MulticastGroup(1), 0xEFFF0001u);      // 239.255.0.1
    EXPECT_EQ(e131MulticastGroup(256), 0xEFFF0100u);    // 239.255.1.0
    EXPECT_EQ(e131MulticastGroup(63999), 0xEFFFF9FFu);  // 239.255.249.255
}

}  // namespace
}  // namespace kvt::net
