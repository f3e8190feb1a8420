// The Art-Net output on a recording socket: target, sequence numbers, errors.
#include "kvtcard/net/artnet_output.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "recording_udp_sender.h"

namespace kvt::net {
namespace {

// Only the frames' way to the socket: no polling.
ArtNetSettings toNode(std::uint16_t portAddress, Ipv4Endpoint node) {
    ArtNetSettings s;
    s.portAddress = portAddress;
    s.to = node;
    s.controller = false;
    return s;
}

using testing::eventually;
using testing::LogRecord;
using testing::RecordingUdpSender;
using testing::UdpRecord;

TEST(ArtNetOutput, SendsEachFrameToItsTargetWithSequenceOneToTwoFiftyFive) {
    UdpRecord record;
    const Ipv4Endpoint node{0x7F000001, 6454};
    ArtNetOutput out(toNode(0x0123, node),
                     std::make_unique<RecordingUdpSender>(record));
    EXPECT_EQ(out.target(), "127.0.0.1:6454, Port-Adresse 291");
    DmxFrame f{};
    for (std::size_t i = 0; i < 260; ++i) {
        f[511] = static_cast<std::uint8_t>(i);
        out.sendFrame(f);
        ASSERT_TRUE(record.waitFor(i + 1));
    }
    const auto sent = record.snapshot();
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].to, node);
        ASSERT_EQ(sent[i].bytes.size(), kArtDmxPacketSize);
        EXPECT_EQ(sent[i].bytes[12], i % 255 + 1) << "sequence, packet " << i;
        EXPECT_EQ(sent[i].bytes[14], 0x23);
        EXPECT_EQ(sent[i].bytes[15], 0x01);
        EXPECT_EQ(sent[i].bytes.back(), static_cast<std::uint8_t>(i));
    }
    EXPECT_EQ(out.status().state, OutputState::Sending);
    out.outputStopped();
    EXPECT_TRUE(eventually([&] { return out.status().state == OutputState::Stopped; }));
    EXPECT_EQ(record.snapshot().size(), sent.size()) << "a stop sends nothing";
}

TEST(ArtNetOutput, SendErrorShowsInStatusAndLog) {
    UdpRecord record;
    LogRecord log;
    ArtNetOutput out(toNode(0, {0xFFFFFFFF, 6454}),
                     std::make_unique<RecordingUdpSender>(record), log.sink());
    EXPECT_EQ(out.target(), "255.255.255.255:6454 (Broadcast), Port-Adresse 0");
    record.failSendsWith(std::error_code(EACCES, std::generic_category()));
    out.sendFrame(DmxFrame{});
    ASSERT_TRUE(record.waitForAttempts(1));
    ASSERT_TRUE(eventually([&] { return out.status().state == OutputState::Error; }));
    EXPECT_EQ(out.status().detail,
              "Senden an 255.255.255.255:6454 fehlgeschlagen: Senden nicht erlaubt");
    EXPECT_EQ(log.lines().size(), 1u);
}

}  // namespace
}  // namespace kvt::net
