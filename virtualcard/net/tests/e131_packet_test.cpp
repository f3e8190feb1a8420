// The E1.31 data packet, byte by byte against an annotated packet.
#include "kvtcard/net/e131_packet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kvt::net {
namespace {

using ::testing::ElementsAreArray;

DmxFrame rampFrame() {
    DmxFrame f{};
    for (std::size_t i = 0; i < f.size(); ++i) f[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return f;
}

TEST(E131DataPacket, MatchesAnnotatedPacket) {
    E131DataHeader h;
    h.cid = {0x4f, 0x4c, 0x41, 0x00, 0x11, 0x22, 0x43, 0x44,
             0x85, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc};
    h.sourceName = "KVT-Karte 0x100";
    h.priority = 100;
    h.universe = 0x1234;
    h.sequence = 0xFE;
    const DmxFrame slots = rampFrame();

    std::vector<std::uint8_t> expected = {
        0x00, 0x10,                                      // preamble size
        0x00, 0x00,                                      // post-amble size
        'A', 'S', 'C', '-', 'E', '1', '.', '1', '7', 0, 0, 0,  // ACN packet identifier
        0x72, 0x6e,                                      // root flags, length 638 - 16 = 622
        0x00, 0x00, 0x00, 0x04,                          // root vector: E1.31 data
        0x4f, 0x4c, 0x41, 0x00, 0x11, 0x22, 0x43, 0x44,  // CID
        0x85, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc,  //
        0x72, 0x58,                                      // framing flags, length 638 - 38 = 600
        0x00, 0x00, 0x00, 0x02,                          // framing vector: data packet
    };
    const std::string name = "KVT-Karte 0x100";
    expected.insert(expected.end(), name.begin(), name.end());  // source name,
    expected.resize(44 + 64, 0);                                // NUL-padded to 64 bytes
    const std::vector<std::uint8_t> rest = {
        100,                     // priority
        0x00, 0x00,              // synchronisation address
        0xFE,                    // sequence number
        0x00,                    // options: none
        0x12, 0x34,              // universe
        0x72, 0x0b,              // DMP flags, length 638 - 115 = 523
        0x02,                    // DMP vector: set property
        0xa1,                    // address and data type
        0x00, 0x00,              // first property address
        0x00, 0x01,              // address increment
        0x02, 0x01,              // property value count: 513
        0x00,                    // start code
    };
    expected.insert(expected.end(), rest.begin(), rest.end());
    expected.insert(expected.end(), slots.begin(), slots.end());  // the 512 slots
    ASSERT_EQ(expected.size(), kE131DataPacketSize);

    EXPECT_THAT(buildE131DataPacket(h, slots), ElementsAreArray(expected));
}

TEST(E131DataPacket, StreamTerminatedSetsOnlyItsOptionBit) {
    E131DataHeader h;
    h.streamTerminated = true;
    const auto packet = buildE131DataPacket(h, DmxFrame{});
    EXPECT_EQ(packet[112], 0x40);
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
    const std::string field(reinterpret_cast<const char*>(&packet[44]), 64);
    EXPECT_EQ(field.substr(0, GetParam().field.size()), GetParam().field);
    EXPECT_EQ(field.find_first_not_of('\0', GetParam().field.size()), std::string::npos);
    EXPECT_EQ(packet[108], 100) << "the name must not run into the priority";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, E131SourceName,
    ::testing::Values(NameCase{"short", "Bühne", "Bühne"},
                      NameCase{"exactly63", std::string(63, 'a'), std::string(63, 'a')},
                      NameCase{"tooLong", std::string(70, 'b'), std::string(63, 'b')},
                      // 62 ASCII bytes and a two-byte "ü": the ü would need bytes 62 and 63.
                      NameCase{"umlautAtTheCut", std::string(62, 'c') + "ü",
                               std::string(62, 'c')}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(E131MulticastGroup, IsHighAndLowByteOfTheUniverse) {
    EXPECT_EQ(e131MulticastGroup(1), 0xEFFF0001u);      // 239.255.0.1
    EXPECT_EQ(e131MulticastGroup(256), 0xEFFF0100u);    // 239.255.1.0
    EXPECT_EQ(e131MulticastGroup(63999), 0xEFFFF9FFu);  // 239.255.249.255
}

}  // namespace
}  // namespace kvt::net
