// SPDX-License-Identifier: Apache-2.0
// What a receiver of the card's sACN stream sees when output stops, whatever came just before the
// stop: the real output stage and sACN output on the test's clock, the stage sleeping as it does.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "kvtcard/net/sacn_output.h"
#include "stage_on_a_test_clock.h"

namespace kvt {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;
using Access = StageOnATestClock::Access;
constexpr nanoseconds P = kFramePeriod;

// One sACN packet as it left, on the test's clock.
struct Packet {
    nanoseconds at;
    bool terminated;
    std::uint8_t channel1;
};

class PacketLog final : public net::UdpSender {
  public:
    PacketLog(const StageOnATestClock& clock, std::vector<Packet>& packets)
        : clock_(clock), packets_(packets) {}
    std::error_code sendTo(const net::Ipv4Endpoint&, std::span<const std::uint8_t> data) override {
        // Options at byte 112, slot 1 at 126.
        packets_.push_back({clock_.now(), (data[112] & 0x40) != 0, data[126]});
        return {};
    }

  private:
    const StageOnATestClock& clock_;
    std::vector<Packet>& packets_;
};

std::unique_ptr<DmxOutput> sacnInto(const StageOnATestClock& clock, std::vector<Packet>& packets) {
    net::SacnSettings s;
    s.universe = 1;
    s.sourceName = "KVT-Karte 0x100";
    s.announce = false;  // the data stream alone
    return std::make_unique<net::SacnOutput>(s, std::make_unique<PacketLog>(clock, packets),
                                             net::LogSink{});
}

Access startAt(nanoseconds t) {
    return {t, [](StageOnATestClock& c) { c.start(); }};
}
Access stopAt(nanoseconds t) {
    return {t, [](StageOnATestClock& c) { c.stop(); }};
}
Access tickAt(nanoseconds t, std::uint8_t value) {
    return {t, [value](StageOnATestClock& c) { c.deskTick(value); }};
}

// Output runs from 100 ms; at 300 ms the desk's tick (stop, writes, start) puts 7 on channel 1,
// and `after` later comes a stop with nothing after it (the desk's "DMX Stop").
std::vector<Access> tickThenStop(nanoseconds after) {
    return {startAt(100ms), tickAt(300ms, 7), stopAt(300ms + after)};
}

struct StopCase {
    std::string name;
    std::vector<Access> accesses;
    nanoseconds lastStop;  // when the stop that lasts came
    std::uint8_t lastValue;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

std::vector<StopCase> stopCases() {
    std::vector<StopCase> cases;
    for (const int ms : {0, 5, 10, 16, 18, 30})
        cases.push_back({"StopAfterATick" + std::to_string(ms) + "ms",
                         tickThenStop(std::chrono::milliseconds(ms)), 300ms + 1ms * ms, 7});
    // A plain start and a stop soon after it, on an idle line.
    for (const int ms : {0, 5, 16})
        cases.push_back({"StopAfterAStart" + std::to_string(ms) + "ms",
                         {startAt(100ms), stopAt(100ms + 1ms * ms)},
                         100ms + 1ms * ms,
                         0});
    // The desk's ticks every 50 ms for a second, and its stop at every moment of a tick's period.
    for (const int ms : {1, 3, 12, 23, 41, 49}) {
        std::vector<Access> ticks = {startAt(0ms)};
        nanoseconds t = 50ms;
        for (std::uint8_t i = 1; i <= 20; ++i, t += 50ms + 200us) ticks.push_back(tickAt(t, i));
        ticks.push_back(stopAt(t - 50ms - 200us + 1ms * ms));
        cases.push_back({"StopInsideTheDesksTicks" + std::to_string(ms) + "ms", ticks,
                         t - 50ms - 200us + 1ms * ms, 20});
    }
    // Stop, start again before the stop was told, stop: one end of the stream.
    cases.push_back(
        {"StopStartStop",
         {startAt(100ms), tickAt(200ms, 3), stopAt(205ms), startAt(240ms), stopAt(243ms)},
         243ms,
         3});
    // A stop that was told, then a start and a stop inside one period: the second stream ends too.
    cases.push_back({"StopToldThenStartStop",
                     {startAt(100ms), stopAt(200ms), tickAt(600ms, 9), stopAt(602ms)},
                     602ms,
                     9});
    return cases;
}

class StageStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(StageStop, ReleaseEndsTheStreamWithExactlyThreeTerminatedPackets) {
    std::vector<Packet> packets;
    StageOnATestClock stage(OnStop::Release);
    stage.addOutput(sacnInto(stage, packets));
    stage.run(GetParam().accesses, GetParam().lastStop + 2s);

    ASSERT_GE(packets.size(), 4u);
    const auto firstEnd = std::find_if(packets.end() - 3, packets.end(),
                                       [](const Packet& p) { return !p.terminated; });
    ASSERT_EQ(firstEnd, packets.end()) << "the stream does not end with three terminated packets";
    const auto end = packets.end() - 3;
    const auto& lastData = *(end - 1);
    EXPECT_FALSE(lastData.terminated) << "more than three terminated packets at the end";
    EXPECT_EQ(lastData.channel1, GetParam().lastValue) << "the last frame before the stop";
    // Told within the stage's four periods of a lasting stop, the lone stop's 3 ms, and a frame
    // owed by a start just before the stop.
    EXPECT_LE(end->at - GetParam().lastStop, kStoppedAfter + kLoneStopAfter + P);
    for (auto p = end; p != packets.end(); ++p) EXPECT_EQ(p->channel1, GetParam().lastValue);
}

TEST_P(StageStop, HoldKeepsTheLastFrameAliveAtTheKeepAlivePace) {
    std::vector<Packet> packets;
    StageOnATestClock stage(OnStop::Hold);
    stage.addOutput(sacnInto(stage, packets));
    stage.run(GetParam().accesses, GetParam().lastStop + 10s);

    ASSERT_FALSE(packets.empty());
    EXPECT_TRUE(
        std::none_of(packets.begin(), packets.end(), [](const Packet& p) { return p.terminated; }));
    // From the last frame of the last run on: a packet every 800 ms to 1 s, with its values.
    std::size_t last = packets.size() - 1;
    while (last > 0 && packets[last].at - packets[last - 1].at >= 800ms) --last;
    const auto held = packets.begin() + static_cast<std::ptrdiff_t>(last);
    EXPECT_LE(held->at, GetParam().lastStop + kLoneStopAfter + P) << "frames after the stop";
    EXPECT_GE(packets.end() - held, 10) << "keep-alives for the 10 s after the stop";
    for (auto p = held + 1; p != packets.end(); ++p) {
        EXPECT_GE(p->at - (p - 1)->at, 800ms);
        EXPECT_LE(p->at - (p - 1)->at, 1s);
        EXPECT_EQ(p->channel1, GetParam().lastValue);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StageStop, ::testing::ValuesIn(stopCases()),
                         [](const auto& c) { return c.param.name; });

TEST(StageStop, AHeldStreamRunsOnAtTheLineRateWhenOutputStartsAgain) {
    std::vector<Packet> packets;
    StageOnATestClock stage(OnStop::Hold);
    stage.addOutput(sacnInto(stage, packets));
    stage.run({startAt(0ms), stopAt(100ms), tickAt(2500ms, 5)}, 3s);
    const auto restart = std::find_if(packets.begin(), packets.end(),
                                      [](const Packet& p) { return p.channel1 == 5; });
    ASSERT_NE(restart, packets.end());
    EXPECT_LE(restart->at - 2500ms, P);
    EXPECT_NEAR(static_cast<double>(packets.end() - restart), 500ms / P, 1.0);
    for (auto p = std::next(packets.begin()); p != packets.end(); ++p)
        EXPECT_GE(p->at - (p - 1)->at, P - kSlotTolerance);
}

// An output whose send takes 4 ms once in a while (its thread held up on a loaded machine), in
// front of the sACN output: neither output sees two frames closer than a period less 1 ms.
class SlowOutput final : public DmxOutput {
  public:
    SlowOutput(StageOnATestClock& clock, std::vector<nanoseconds>& sent)
        : clock_(clock), sent_(sent) {}
    std::string protocol() const override { return "Test"; }
    std::string target() const override { return "langsam"; }
    void sendFrame(const DmxFrame&) override {
        sent_.push_back(clock_.now());
        if (sent_.size() % 7 == 3) clock_.advance(4ms);
    }
    void outputStopped() override {}
    OutputStatus status() const override { return {OutputState::Sending, {}}; }

  private:
    StageOnATestClock& clock_;
    std::vector<nanoseconds>& sent_;
};

TEST(StageStop, ASlowSendSetsThePaceAnewForEveryOutput) {
    std::vector<nanoseconds> slow;
    std::vector<Packet> packets;
    StageOnATestClock stage;
    stage.addOutput(std::make_unique<SlowOutput>(stage, slow));
    stage.addOutput(sacnInto(stage, packets));
    std::vector<Access> ticks = {startAt(0ms)};
    for (nanoseconds t = 50ms; t < 5s; t += 50ms + 200us) ticks.push_back(tickAt(t, 1));
    stage.run(ticks, 5s);
    ASSERT_GT(packets.size(), 190u);
    for (std::size_t i = 1; i < packets.size(); ++i) {
        EXPECT_GE(slow[i] - slow[i - 1], P - kSlotTolerance) << "frame " << i;
        EXPECT_GE(packets[i].at - packets[i - 1].at, P - kSlotTolerance) << "frame " << i;
    }
}

}  // namespace
}  // namespace kvt
