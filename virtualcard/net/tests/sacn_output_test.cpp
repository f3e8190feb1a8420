// SPDX-License-Identifier: Apache-2.0
// The sACN output on a recording socket: targets, sequence numbers, stream termination, errors.
#include "kvtcard/net/sacn_output.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "recording_udp_sender.h"

namespace kvt::net {
namespace {

using testing::eventually;
using testing::LogRecord;
using testing::RecordingUdpSender;
using testing::UdpRecord;
using namespace std::chrono_literals;

// Drives SacnOutput through sendFrame() and outputStopped() with a RecordingUdpSender in place of
// the network, then checks the recorded packets by position: byte 111 is the sequence number, byte
// 112 the options, where 0x40 marks a terminated stream, and byte 126 the first slot. Frames are
// filled with one value, so that slot tells which frame a packet carries. The record and the log
// belong to the fixture and so outlive the outputs that refer to them. make() turns announcements
// off; the tests that need them replace the clock, so that seconds pass without waiting.
DmxFrame frameOf(std::uint8_t value) {
    DmxFrame f{};
    f.fill(value);
    return f;
}

class SacnOutputTest : public ::testing::Test {
  protected:
    std::unique_ptr<SacnOutput> make(std::optional<Ipv4Endpoint> unicastTo = std::nullopt) {
        SacnSettings s;
        s.universe = 0x0102;
        // Without an address the list stays empty and the frames go to the universe's multicast
        // group.
        if (unicastTo) s.unicast.push_back({*unicastTo, {}});
        s.cid.fill(0x5A);
        s.sourceName = "KVT-Karte 0x100";
        s.announce = false;  // the data stream alone
        return std::make_unique<SacnOutput>(s, std::make_unique<RecordingUdpSender>(record),
                                            log.sink());
    }
    UdpRecord record;
    LogRecord log;
};

TEST_F(SacnOutputTest, FramesGoToTheUniversesGroupWithRisingSequenceNumbers) {
    auto out = make();
    // 300 frames run past the one-byte counter: packet 255 carries 255, packet 256 carries 0 and
    // the last one, 299, carries 43.
    for (int i = 0; i < 300; ++i) {
        out->sendFrame(frameOf(static_cast<std::uint8_t>(i)));
        ASSERT_TRUE(record.waitFor(static_cast<std::size_t>(i + 1)));  // no coalescing here
    }
    const auto sent = record.snapshot();
    const Ipv4Endpoint group{0xEFFF0102, 5568};  // 239.255.1.2
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].to, group);
        ASSERT_EQ(sent[i].bytes.size(), kE131DataPacketSize);
        EXPECT_EQ(sent[i].bytes[111], static_cast<std::uint8_t>(i)) << "sequence wraps at 256";
        EXPECT_EQ(sent[i].bytes[112], 0x00);
        EXPECT_EQ(sent[i].bytes[126], static_cast<std::uint8_t>(i)) << "slot 1";
    }
    EXPECT_EQ(out->status().state, OutputState::Sending);
    EXPECT_EQ(out->target(), "239.255.1.2:5568, Universum 258");
}

TEST_F(SacnOutputTest, UnicastToTheBroadcastAddressIsNamedBroadcast) {
    EXPECT_EQ(make(Ipv4Endpoint{0xFFFFFFFF, 5568})->target(),
              "255.255.255.255:5568 (Broadcast), Universum 258");
    EXPECT_EQ(make(Ipv4Endpoint{0x0A000032, 5568})->target(),
              "10.0.0.50:5568 (Unicast), Universum 258");
}

TEST_F(SacnOutputTest, StopTerminatesTheStreamOnceWithTheLastSlots) {
    auto out = make(Ipv4Endpoint{0x7F000001, 5568});
    out->sendFrame(frameOf(77));
    ASSERT_TRUE(record.waitFor(1));
    out->outputStopped();
    ASSERT_TRUE(record.waitFor(4));
    out->outputStopped();  // already terminated: nothing more
    out->sendFrame(frameOf(78));
    ASSERT_TRUE(record.waitFor(5));

    const auto sent = record.snapshot();
    // One frame, three terminations and one new frame. Had the second stop sent its own three,
    // there would be 8.
    ASSERT_EQ(sent.size(), 5u);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].to, (Ipv4Endpoint{0x7F000001, 5568}));
        // The numbering runs on across the stop: the frame is 0, the terminations 1 to 3, and the
        // new stream begins at 4, not at 0.
        EXPECT_EQ(sent[i].bytes[111], i) << "termination packets are numbered too";
    }
    for (std::size_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(sent[i].bytes[112], 0x40) << "packet " << i;
        EXPECT_EQ(sent[i].bytes[126], 77) << "packet " << i;
    }
    EXPECT_EQ(sent[4].bytes[112], 0x00) << "a new start is a live stream again";
    EXPECT_EQ(sent[4].bytes[126], 78);
}

TEST_F(SacnOutputTest, UnpluggingTheCardEndsALiveStream) {
    auto out = make();
    out->sendFrame(frameOf(5));
    // The destructor itself has to send the three terminations, while it still owns the sender. It
    // does so on this thread, so the snapshot needs no wait.
    out.reset();
    const auto sent = record.snapshot();
    ASSERT_EQ(sent.size(), 4u);
    for (std::size_t i = 1; i <= 3; ++i) EXPECT_EQ(sent[i].bytes[112], 0x40);
}

TEST_F(SacnOutputTest, StopBeforeAnyFrameSendsNothing) {
    auto out = make();
    out->outputStopped();
    out->sendFrame(frameOf(1));
    ASSERT_TRUE(record.waitFor(1));
    const auto sent = record.snapshot();
    // With no stream begun there is nothing to terminate; a stop that sent its three packets
    // anyway would make this 4.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes[112], 0x00);
}

TEST_F(SacnOutputTest, SendErrorShowsInStatusIsLoggedOnceAndClearsOnRecovery) {
    auto out = make();
    record.failSendsWith(std::error_code(ENETUNREACH, std::generic_category()));
    for (std::size_t i = 1; i <= 3; ++i) {
        out->sendFrame(frameOf(1));
        // Counts attempts because a failed send is not added to the recorded datagrams: waitFor()
        // would run into its 5 s limit here.
        ASSERT_TRUE(record.waitForAttempts(i));
    }
    ASSERT_TRUE(eventually([&] { return out->status().state == OutputState::Error; }));
    EXPECT_EQ(out->status().detail,
              "Senden an 239.255.1.2:5568 fehlgeschlagen: "
              "Netz nicht erreichbar");
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"sACN 239.255.1.2:5568: " + out->status().detail})
        << "one line per change, not one per frame";

    // An empty error_code tests as false, so the sender records again.
    record.failSendsWith({});
    out->sendFrame(frameOf(2));
    ASSERT_TRUE(record.waitFor(1));
    ASSERT_TRUE(eventually([&] { return out->status().state == OutputState::Sending; }));
    EXPECT_EQ(log.lines().back(), "sACN 239.255.1.2:5568: sendet wieder");
}

TEST_F(SacnOutputTest, SendsOnTheStagesThreadBeforeItReturns) {
    // A frame handed to a thread of its own would cost a second wake-up for every frame: each
    // packet is on the wire when the stage's call returns, sent from the stage's thread.
    auto out = make();
    for (std::uint8_t i = 1; i <= 3; ++i) {
        out->sendFrame(frameOf(i));
        // Deliberately no waitFor(): it would also accept a packet that another thread sends a
        // little later.
        ASSERT_EQ(record.snapshot().size(), i);
    }
    out->outputStopped();
    const auto sent = record.snapshot();
    ASSERT_EQ(sent.size(), 6u) << "three frames, three terminations";
    for (const testing::Datagram& d : sent) EXPECT_EQ(d.from, std::this_thread::get_id());
    EXPECT_EQ(sent[2].bytes[126], 3);
    EXPECT_EQ(sent[3].bytes[112], 0x40);
}

TEST_F(SacnOutputTest, AnnouncesItsUniverseAtTheStartOfAStreamAndEveryIntervalWhileLive) {
    std::mutex mutex;
    auto now = std::chrono::steady_clock::time_point{};
    SacnSettings s;
    s.universe = 7;
    s.unicast.push_back({Ipv4Endpoint{0x7F000001, 5568}, {}});
    s.cid.fill(0x5A);
    s.sourceName = "KVT-Karte 0x100";
    s.clock = [&] {
        std::lock_guard lock(mutex);
        return now;
    };
    SacnOutput out(s, std::make_unique<RecordingUdpSender>(record), log.sink());
    const auto advance = [&](std::chrono::milliseconds by) {
        std::lock_guard lock(mutex);
        now += by;
    };
    const Ipv4Endpoint group{0xEFFFFAD6, 5568};
    const auto announcements = [&] {
        std::vector<std::size_t> at;  // positions among all datagrams
        const auto sent = record.snapshot();
        for (std::size_t i = 0; i < sent.size(); ++i)
            if (sent[i].to == group) at.push_back(i);
        return at;
    };
    // Frames 9.999 s apart get no second announcement; 10 s after the first they do.
    out.sendFrame(frameOf(1));
    ASSERT_TRUE(record.waitFor(2));
    advance(9999ms);
    out.sendFrame(frameOf(1));
    ASSERT_TRUE(record.waitFor(3));
    advance(1ms);
    out.sendFrame(frameOf(1));
    ASSERT_TRUE(record.waitFor(5));
    // In order: announcement 0 and frame 1 at the start, frame 2 at 9.999 s, then announcement 3
    // and frame 4 at 10 s.
    EXPECT_EQ(announcements(), (std::vector<std::size_t>{0, 3}));
    const std::uint16_t universe[] = {7};
    EXPECT_EQ(record.snapshot()[0].bytes,
              buildE131DiscoveryPacket(s.cid, "KVT-Karte 0x100", 0, 0, universe));

    // A stopped stream is not announced; the next one is, at once.
    out.outputStopped();
    ASSERT_TRUE(record.waitFor(8));
    advance(20s);
    // The test's clock has jumped two intervals; this real pause gives a late announcement time to
    // show up before the count is checked.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(record.snapshot().size(), 8u);
    out.sendFrame(frameOf(1));
    ASSERT_TRUE(record.waitFor(10));
    EXPECT_EQ(record.snapshot()[8].to, group);
}

TEST_F(SacnOutputTest, AnnouncesAtOnceWhenSendingWorksAgainAfterAnError) {
    auto now = std::chrono::steady_clock::time_point{};
    SacnSettings s;
    s.universe = 7;
    s.sourceName = "KVT-Karte 0x100";
    s.clock = [&] { return now; };  // the stage's thread alone calls it here
    SacnOutput out(s, std::make_unique<RecordingUdpSender>(record), log.sink());
    const Ipv4Endpoint discovery{0xEFFFFAD6, 5568};
    out.sendFrame(frameOf(1));
    ASSERT_TRUE(record.waitFor(2));  // the stream's first announcement and its frame
    now += std::chrono::seconds(1);
    record.failSendsWith(std::error_code(ENETUNREACH, std::generic_category()));
    out.sendFrame(frameOf(1));
    // Read without eventually(): the send has failed on this thread before sendFrame() returned.
    EXPECT_EQ(out.status().state, OutputState::Error);
    now += std::chrono::seconds(1);  // far from the next 10 s
    record.failSendsWith({});
    out.sendFrame(frameOf(1));
    // Two datagrams from the start and two now; the failed one was not recorded. The clock stands
    // at 2 s, so the interval cannot have caused the announcement.
    ASSERT_TRUE(record.waitFor(4));
    const auto sent = record.snapshot();
    // At the start of a stream the announcement goes first. Here a frame has to get through before
    // the output knows that sending works again, so the order is reversed.
    EXPECT_EQ(sent[2].to.address, 0xEFFF0007u) << "the frame first";
    EXPECT_EQ(sent[3].to, discovery) << "then the announcement, not in 9 s";
    EXPECT_EQ(out.status().state, OutputState::Sending);
}

}  // namespace
}  // namespace kvt::net
