// SPDX-License-Identifier: Apache-2.0
// The Art-Net output on a recording socket: target, sequence numbers, errors.
#include "kvtcard/net/artnet_output.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "recording_datagram_socket.h"
#include "recording_udp_sender.h"

namespace kvt::net {
namespace {

// Only the frames' way to the socket: no polling.
ArtNetSettings toNode(std::uint16_t portAddress, Ipv4Endpoint node) {
    ArtNetSettings s;
    s.portAddress = portAddress;
    s.nodes.push_back({node, {}});
    // This helper supplies no findInterface or openSocket, so the controller stays off and a test
    // sees just what sendFrame() hands to the recording sender.
    s.controller = false;
    return s;
}

using testing::Datagram;
using testing::eventually;
using testing::LogRecord;
using testing::RecordingUdpSender;
using testing::UdpRecord;
using namespace std::chrono_literals;

// Sends 260 frames so that the sequence number passes its wrap from 255 back to 1; a shorter run
// would not show whether 0 is skipped.
TEST(ArtNetOutput, SendsEachFrameToItsTargetWithSequenceOneToTwoFiftyFive) {
    UdpRecord record;
    const Ipv4Endpoint node{0x7F000001, 6454};
    ArtNetOutput out(toNode(0x0123, node), std::make_unique<RecordingUdpSender>(record));
    // The text gives the port-address in decimal: 0x0123 is 291.
    EXPECT_EQ(out.target(), "127.0.0.1:6454, Port-Adresse 291");
    DmxFrame f{};
    for (std::size_t i = 0; i < 260; ++i) {
        // The last slot carries the frame's index, so each packet can be matched to its frame. It
        // wraps as a byte: frame 256 carries 0 again.
        f[511] = static_cast<std::uint8_t>(i);
        out.sendFrame(f);
        // Waiting for packet i + 1 before the next frame keeps packet i paired with frame i, which
        // the checks below rely on when they index the snapshot.
        ASSERT_TRUE(record.waitFor(i + 1));
    }
    const auto sent = record.snapshot();
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].to, node);
        ASSERT_EQ(sent[i].bytes.size(), kArtDmxPacketSize);
        // Packet 0 has number 1, packet 254 has 255, packet 255 starts again at 1 and packet 259
        // ends with 5.
        EXPECT_EQ(sent[i].bytes[12], i % 255 + 1) << "sequence, packet " << i;
        // The low byte of the port-address comes first: 0x0123 is sent as 0x23, 0x01.
        EXPECT_EQ(sent[i].bytes[14], 0x23);
        EXPECT_EQ(sent[i].bytes[15], 0x01);
        EXPECT_EQ(sent[i].bytes.back(), static_cast<std::uint8_t>(i));
    }
    EXPECT_EQ(out.status().state, OutputState::Sending);
    out.outputStopped();
    // The state may change a little after outputStopped() returns, so it is polled. Counting the
    // packets after that also catches one sent while stopping.
    EXPECT_TRUE(eventually([&] { return out.status().state == OutputState::Stopped; }));
    EXPECT_EQ(record.snapshot().size(), sent.size()) << "a stop sends nothing";
}

TEST(ArtNetOutput, SendErrorShowsInStatusAndLog) {
    UdpRecord record;
    LogRecord log;
    ArtNetOutput out(toNode(0, {0xFFFFFFFF, 6454}), std::make_unique<RecordingUdpSender>(record),
                     log.sink());
    EXPECT_EQ(out.target(), "255.255.255.255:6454 (Broadcast), Port-Adresse 0");
    // The failure has to be in place before the frame is sent. EACCES is what a socket reports for
    // a forbidden broadcast, and the status text names it in German.
    record.failSendsWith(std::error_code(EACCES, std::generic_category()));
    out.sendFrame(DmxFrame{});
    // Attempts are awaited here rather than sent packets, because this send is made to fail. The
    // status is polled afterwards, since it may follow the attempt with a delay.
    ASSERT_TRUE(record.waitForAttempts(1));
    ASSERT_TRUE(eventually([&] { return out.status().state == OutputState::Error; }));
    EXPECT_EQ(out.status().detail,
              "Senden an 255.255.255.255:6454 fehlgeschlagen: Senden nicht erlaubt");
    EXPECT_EQ(log.lines().size(), 1u);
}

// The card as a controller on a network of the test's own: 10.0.0.1/24, polling every 50 ms,
// giving nodes 200 ms to answer.
class ArtNetControllerTest : public ::testing::Test {
  protected:
    // Builds a controller whose network exists in the fixture alone. The callbacks keep `this`, so
    // the output must be destroyed before the fixture; the tests ensure that by holding it in a
    // local variable.
    std::unique_ptr<ArtNetOutput> make(bool alwaysBroadcast = false,
                                       std::chrono::milliseconds pollInterval = 50ms) {
        ArtNetSettings s;
        s.portAddress = 0x0102;
        s.alwaysBroadcast = alwaysBroadcast;
        s.controllerSettings.shortName = "KVT-Karte 0x100";
        s.controllerSettings.pollInterval = pollInterval;
        s.controllerSettings.replyWindow = 200ms;
        s.findInterface = [] {
            return LocalInterface{.address = 0x0A000001,
                                  .broadcast = 0x0A0000FF,
                                  .mac = {},
                                  .netmask = 0xFFFFFF00,
                                  .name = "eth9"};
        };
        // Each opened socket shares the one `network` record, so a test can deliver datagrams and
        // read what was sent without holding the socket itself.
        s.openSocket = [this](const LocalInterface&, std::uint16_t port) {
            EXPECT_EQ(port, 6454);
            ++network.opened;
            return std::make_unique<testing::RecordingDatagramSocket>(network);
        };
        return std::make_unique<ArtNetOutput>(s, std::make_unique<RecordingUdpSender>(data));
    }
    // A node's reply: port 0 outputs `portAddress`.
    static ReceivedDatagram nodeReply(std::uint32_t ip, std::uint16_t portAddress) {
        // The buffer starts zeroed, so the fields not set below read as 0, among them the low byte
        // of the OpCode at offset 8 and the bind index at 211.
        std::vector<std::uint8_t> p(239, 0);
        std::memcpy(p.data(), "Art-Net", 8);
        p[9] = 0x21;
        p[10] = static_cast<std::uint8_t>(ip >> 24), p[11] = static_cast<std::uint8_t>(ip >> 16);
        p[12] = static_cast<std::uint8_t>(ip >> 8), p[13] = static_cast<std::uint8_t>(ip);
        // The port-address is split over three fields: bits 8 and up here, bits 4 to 7 in the next
        // byte, bits 0 to 3 at offset 190. 0x0102 gives 1, 0 and 2.
        p[18] = static_cast<std::uint8_t>(portAddress >> 8);
        p[19] = static_cast<std::uint8_t>((portAddress >> 4) & 0x0F);
        p[173] = 1;
        p[174] = 0x80;
        p[190] = static_cast<std::uint8_t>(portAddress & 0x0F);
        return {{ip, 6454}, p};
    }
    // Where the next frame goes.
    std::vector<Ipv4Endpoint> nextFrameGoesTo(ArtNetOutput& out) {
        // The targets are found by counting: whatever the record gained during sendFrame() belongs
        // to this frame. That holds as long as nothing else sends through `data` meanwhile.
        const std::size_t before = data.snapshot().size();
        out.sendFrame(DmxFrame{});  // to every receiver before it returns
        std::vector<Ipv4Endpoint> to;
        const auto sent = data.snapshot();
        for (std::size_t i = before; i < sent.size(); ++i) to.push_back(sent[i].to);
        return to;
    }

    // Polls and poll replies are recorded in `network`, DMX frames in `data`. Both are declared in
    // the fixture because the sockets and senders refer to them.
    testing::DatagramRecord network;
    UdpRecord data;
};

const Ipv4Endpoint kBroadcast{0x0A0000FF, 6454};

TEST_F(ArtNetControllerTest, PollsBroadcastsUntilANodeAnswersThenUnicastsAndFallsBackWhenItIsGone) {
    auto out = make();
    // Two packets show that polling repeats. The loop below then requires that nothing but polls
    // has gone out so far, all of them to the broadcast address.
    ASSERT_TRUE(eventually([&] { return network.snapshot().size() >= 2; }));
    const auto poll = buildArtPollPacket();
    for (const auto& d : network.snapshot()) {
        EXPECT_EQ(d.to, kBroadcast);
        EXPECT_EQ(d.bytes, std::vector<std::uint8_t>(poll.begin(), poll.end()));
    }
    EXPECT_EQ(nextFrameGoesTo(*out), std::vector<Ipv4Endpoint>{kBroadcast}) << "no node yet";
    EXPECT_EQ(out->target(),
              "10.0.0.255:6454 (Broadcast, bis ein Node per ArtPoll antwortet), "
              "Port-Adresse 258");

    // Two nodes that output 0x0102 and one that outputs another universe.
    const auto answer = [&] {
        // Node 7 is delivered before node 5, but the targets are expected in ascending address
        // order, so the order of arrival must not matter.
        network.deliver(nodeReply(0x0A000007, 0x0102));
        network.deliver(nodeReply(0x0A000005, 0x0102));
        network.deliver(nodeReply(0x0A000009, 0x0103));
    };
    // They answer every poll, however slowly this machine runs the test.
    ASSERT_TRUE(eventually([&] {
        // Replies are repeated on each try because a node is dropped once it has been silent too
        // long. Size 2 also shows that the node on 0x0103 gets no frames.
        answer();
        return nextFrameGoesTo(*out).size() == 2;
    }));
    answer();
    EXPECT_EQ(nextFrameGoesTo(*out),
              (std::vector<Ipv4Endpoint>{{0x0A000005, 6454}, {0x0A000007, 6454}}));
    answer();
    // Gives the controller time to take in the replies just delivered before the target text is
    // read.
    std::this_thread::sleep_for(10ms);
    EXPECT_THAT(out->target(), ::testing::StartsWith("10.0.0.5:6454, 10.0.0.7:6454 (Unicast"));
    const auto sent = data.snapshot();
    // Both nodes get identical bytes, so the sequence number advances once per frame and not once
    // per target.
    EXPECT_EQ(sent[sent.size() - 1].bytes, sent[sent.size() - 2].bytes) << "one frame, one number";

    // They stop answering: after a poll and the reply window, broadcast again.
    ASSERT_TRUE(eventually([&] { return nextFrameGoesTo(*out) == std::vector{kBroadcast}; }));
}

TEST_F(ArtNetControllerTest, ArtNetBroadcastBroadcastsEvenWhenNodesAreKnown) {
    auto out = make(true, 10s);  // the node stays known for the whole test
    network.deliver(nodeReply(0x0A000007, 0x0102));
    // An empty queue shows that the reply was picked up, not yet that it was handled; the short
    // sleep below covers that gap. The lock is needed because the controller takes datagrams from
    // the same queue.
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(network.mutex);
        return network.incoming.empty();
    }));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(nextFrameGoesTo(*out), std::vector<Ipv4Endpoint>{kBroadcast});
    EXPECT_EQ(out->target(), "10.0.0.255:6454 (Broadcast), Port-Adresse 258");
}

TEST_F(ArtNetControllerTest, AnswersAPollOnItsNetworkByBroadcastAndFromElsewhereDirectly) {
    auto out = make();
    // The card's own polls land in the same record, so the replies are filtered out by OpCode.
    const auto replies = [&] {
        std::vector<Datagram> r;
        for (const auto& d : network.snapshot())
            if (artNetOpCode(d.bytes) == kOpPollReply) r.push_back(d);
        return r;
    };
    const auto poll = buildArtPollPacket();
    // The poll comes from port 50000, yet the answer is expected on the broadcast address at port
    // 6454.
    network.deliver({{0x0A000063, 50000}, {poll.begin(), poll.end()}});  // 10.0.0.99
    // The first reply must be there before the second poll is delivered, or sent[0] and sent[1]
    // below could be swapped.
    ASSERT_TRUE(eventually([&] { return replies().size() == 1; }));
    network.deliver({{0xC0A80505, 6454}, {poll.begin(), poll.end()}});  // 192.168.5.5
    ASSERT_TRUE(eventually([&] { return replies().size() == 2; }));
    const auto sent = replies();
    EXPECT_EQ(sent[0].to, kBroadcast);
    EXPECT_EQ(sent[1].to, (Ipv4Endpoint{0xC0A80505, 6454}));
    ASSERT_EQ(sent[0].bytes.size(), kArtPollReplyPacketSize);
    EXPECT_EQ(sent[0].bytes[10], 10) << "the card's own address";
    EXPECT_EQ(sent[0].bytes[13], 1);
    EXPECT_EQ(sent[0].bytes[178], 0x00) << "nothing sent yet";
}

TEST_F(ArtNetControllerTest, NoNetworkIsAnErrorUntilOneComesUp) {
    std::mutex mutex;
    std::optional<LocalInterface> up;
    ArtNetSettings s;
    s.controllerSettings.networkCheck = 20ms;
    // The output may call this from a thread of its own, hence the lock around `up`. An empty
    // optional means that no usable network exists.
    s.findInterface = [&] {
        std::lock_guard lock(mutex);
        return up;
    };
    s.openSocket = [this](const LocalInterface&, std::uint16_t) {
        return std::make_unique<testing::RecordingDatagramSocket>(network);
    };
    // Declared after `mutex` and `up`, so it is destroyed before them; its callbacks hold
    // references to both.
    ArtNetOutput out(s, std::make_unique<RecordingUdpSender>(data));
    // Checked without polling, so the constructor itself must already have looked for an interface
    // and set the error.
    EXPECT_EQ(out.status().state, OutputState::Error) << "known before the first frame";
    EXPECT_EQ(out.status().detail, kNoBroadcastNetworkText);
    {
        // The inner block releases the lock before the wait below; held any longer, it would block
        // findInterface and the network would not be found.
        std::lock_guard lock(mutex);
        up = LocalInterface{.address = 0x0A000001,
                            .broadcast = 0x0A0000FF,
                            .mac = {},
                            .netmask = 0xFFFFFF00,
                            .name = "eth9"};
    }
    // Each try sends a frame, so that the state can turn to Sending once the repeated network
    // check has found the interface.
    ASSERT_TRUE(eventually([&] {
        out.sendFrame(DmxFrame{});
        return out.status().state == OutputState::Sending;
    }));
    EXPECT_EQ(data.snapshot().back().to, kBroadcast);
}

}  // namespace
}  // namespace kvt::net
