// The ArtDmx packet, byte by byte against an annotated packet.
#include "kvtcard/net/artnet_packet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace kvt::net {
namespace {

using ::testing::ElementsAreArray;

TEST(ArtDmxPacket, MatchesAnnotatedPacket) {
    DmxFrame slots{};
    for (std::size_t i = 0; i < slots.size(); ++i) slots[i] = static_cast<std::uint8_t>(255 - i);

    std::vector<std::uint8_t> expected = {
        'A', 'r', 't', '-', 'N', 'e', 't', 0,  // ID
        0x00, 0x50,                            // OpCode OpDmx, low byte first
        0x00, 0x0e,                            // protocol version 14
        0x2a,                                  // sequence
        0x00,                                  // physical
        0x34,                                  // SubUni: sub-net 3, universe 4
        0x12,                                  // Net
        0x02, 0x00,                            // length 512, high byte first
    };
    expected.insert(expected.end(), slots.begin(), slots.end());
    ASSERT_EQ(expected.size(), kArtDmxPacketSize);

    EXPECT_THAT(buildArtDmxPacket(0x1234, 0x2a, slots), ElementsAreArray(expected));
}

TEST(ArtDmxPacket, HighestPortAddressFillsFifteenBits) {
    const auto packet = buildArtDmxPacket(kArtNetMaxPortAddress, 1, DmxFrame{});
    EXPECT_EQ(packet[14], 0xFF);
    EXPECT_EQ(packet[15], 0x7F);
}

TEST(ArtNetSequence, CountsOneToTwoFiftyFiveAndSkipsZero) {
    EXPECT_EQ(nextArtNetSequence(0), 1);
    EXPECT_EQ(nextArtNetSequence(1), 2);
    EXPECT_EQ(nextArtNetSequence(255), 1);
}

}  // namespace
}  // namespace kvt::net
