// SPDX-License-Identifier: Apache-2.0
// The ArtDmx packet, byte by byte against an annotated packet.
#include "kvtcard/net/artnet_packet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "annotated_packets.h"

namespace kvt::net {
namespace {

using ::testing::ElementsAreArray;

TEST(ArtDmxPacket, MatchesAnnotatedPacket) {
    DmxFrame slots{};
    // The values fall from 255 to 0 and start again at 255 for index 256, so neighbouring slots
    // differ and a shift by one byte would show.
    for (std::size_t i = 0; i < slots.size(); ++i) slots[i] = static_cast<std::uint8_t>(255 - i);

    const auto expected = testing::annotatedArtDmxPacket(0x1234, 0x2a, slots);
    ASSERT_EQ(expected.size(), kArtDmxPacketSize);

    EXPECT_THAT(buildArtDmxPacket(0x1234, 0x2a, slots), ElementsAreArray(expected));
}

TEST(ArtDmxPacket, HighestPortAddressFillsFifteenBits) {
    // 0x7FFF is split into the low byte 0xFF and the high byte 0x7F, whose top bit stays clear.
    const auto packet = buildArtDmxPacket(kArtNetMaxPortAddress, 1, DmxFrame{});
    EXPECT_EQ(packet[14], 0xFF);
    EXPECT_EQ(packet[15], 0x7F);
}

TEST(ArtPollPacket, MatchesAnnotatedPacket) {
    EXPECT_THAT(buildArtPollPacket(), ElementsAreArray(testing::annotatedArtPollPacket()));
}

TEST(ArtPollReplyPacket, MatchesAnnotatedPacket) {
    ArtPollReplyFields f;
    f.ip = 0x0AC90001;  // 10.201.0.1
    f.mac = {0x02, 0x00, 0x5e, 0x10, 0x20, 0x30};
    f.portAddress = 0x1234;
    f.shortName = "KVT-Karte 0x100";
    f.longName = "KVT-Karte 0x100 (pult)";
    f.sending = true;
    // The count shows up in the report text as four digits: 7 with sending = true gives "#0001
    // [0007] sendet".
    f.replyCount = 7;
    f.bindIndex = 3;
    const auto expected = testing::annotatedArtPollReplyPacket(
        0x1234, {0x02, 0x00, 0x5e, 0x10, 0x20, 0x30}, "KVT-Karte 0x100", "KVT-Karte 0x100 (pult)",
        true, "#0001 [0007] sendet", 3);
    ASSERT_EQ(expected.size(), kArtPollReplyPacketSize);
    EXPECT_THAT(buildArtPollReplyPacket(f), ElementsAreArray(expected));
}

TEST(ArtPollReplyPacket, NamesAreCutToStayNulTerminated) {
    ArtPollReplyFields f;
    f.shortName = std::string(30, 's');
    // 62 letters and the two-byte "ü" make 64 bytes, one more than fits before the NUL. Cutting at
    // 63 would leave half a character, so the whole "ü" must go.
    f.longName = std::string(62, 'l') + "ü";
    const auto p = buildArtPollReplyPacket(f);
    // The string is read up to its first NUL. The short name fills 18 bytes from offset 26, so
    // without a terminator it would run on into the long name at 44.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&p[26])), std::string(17, 's'));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&p[44])), std::string(62, 'l'));
}

TEST(ArtPollReply, ReadsTheOutputPortsOfANode) {
    // A node at 10.201.0.2 of net 1, sub-net 2 with four ports: 0 and 2 output DMX on
    // universes 5 and 7, 1 is an input, 3 outputs but lies beyond NumPorts 3.
    std::vector<std::uint8_t> p(239, 0);
    std::memcpy(p.data(), "Art-Net", 8);
    p[9] = 0x21;
    p[10] = 10, p[11] = 201, p[12] = 0, p[13] = 2;
    // Net 1, sub-net 2 and universe 5 combine to 0x0100 + 0x20 + 5 = 0x0125; port 2 gives 0x0127
    // in the same way.
    p[18] = 0x01;
    p[19] = 0x02;
    p[173] = 3;
    p[174] = 0x80, p[175] = 0x40, p[176] = 0x80, p[177] = 0x80;
    p[190] = 5, p[191] = 6, p[192] = 7, p[193] = 8;
    p[211] = 2;
    const auto reply = parseArtPollReply(p);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->ip, 0x0AC90002u);
    EXPECT_EQ(reply->bindIndex, 2);
    EXPECT_EQ(reply->outputs, (std::vector<std::uint16_t>{0x0125, 0x0127}));
    // An Art-Net 3 reply ends after the SwOut fields; anything shorter, or another OpCode, is
    // no reply.
    EXPECT_TRUE(parseArtPollReply(std::span(p).first(194)));
    // The last SwOut byte is at offset 193, so 194 bytes are the shortest reply that still holds
    // all four.
    EXPECT_FALSE(parseArtPollReply(std::span(p).first(193)));
    // Everything else in the packet stays valid, so the rejection comes from the OpCode alone.
    p[9] = 0x20;
    EXPECT_FALSE(parseArtPollReply(p));
}

TEST(ArtNetOpCode, NeedsTheArtNetId) {
    const auto poll = buildArtPollPacket();
    EXPECT_EQ(artNetOpCode(poll), kOpPoll);
    std::vector<std::uint8_t> other(poll.begin(), poll.end());
    other[3] = 'x';
    EXPECT_EQ(artNetOpCode(other), std::nullopt);
    // The OpCode occupies bytes 8 and 9, so nine bytes hold the whole ID but half of the OpCode.
    EXPECT_EQ(artNetOpCode(std::span(poll).first(9)), std::nullopt);
}

// In Art-Net a sequence of 0 tells the receiver that numbering is off, so the count goes from 255
// to 1. Passing 0 is the start and yields 1.
TEST(ArtNetSequence, CountsOneToTwoFiftyFiveAndSkipsZero) {
    EXPECT_EQ(nextArtNetSequence(0), 1);
    EXPECT_EQ(nextArtNetSequence(1), 2);
    EXPECT_EQ(nextArtNetSequence(255), 1);
}

}  // namespace
}  // namespace kvt::net
