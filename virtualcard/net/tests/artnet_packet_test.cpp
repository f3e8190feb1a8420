// The ArtDmx packet, byte by byte against an annotated packet.
#include "kvtcard/net/artnet_packet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "annotated_packets.h"

namespace kvt::net {
namespace {

using ::testing::ElementsAreArray;

TEST(ArtDmxPacket, MatchesAnnotatedPacket) {
    DmxFrame slots{};
    for (std::size_t i = 0; i < slots.size(); ++i) slots[i] = static_cast<std::uint8_t>(255 - i);

    const auto expected = testing::annotatedArtDmxPacket(0x1234, 0x2a, slots);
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
