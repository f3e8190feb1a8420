// SPDX-License-Identifier: Apache-2.0
// Frame timing of the output stage, on a clock the test advances as a sleeping stage would:
// a poll at every access that changes the card and at every deadline the scheduler names.
#include "kvtcard/frame_scheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace kvt {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;
using Clock = std::chrono::steady_clock;
constexpr nanoseconds P = kFramePeriod;

struct Event {
    nanoseconds at;
    enum Kind { Start, Stop } kind;
};

class SleepingStage {
  public:
    // lateness(t) is how late the stage wakes for a deadline at t (an access wakes it at once).
    void run(const std::vector<Event>& events, nanoseconds length,
             const std::function<nanoseconds(nanoseconds)>& lateness = {}) {
        const auto origin = Clock::time_point{} + 1h;
        poll(origin, 0ns);  // the stage's first look, before any access
        std::size_t next = 0;
        while (true) {
            const auto deadline = scheduler.nextDeadline();
            nanoseconds wake = length;
            if (deadline != Clock::time_point::max()) {
                wake = deadline - origin;
                if (lateness) wake += lateness(wake);
            }
            nanoseconds t = wake;
            if (next < events.size() && events[next].at <= wake) {
                t = events[next].at;
                for (; next < events.size() && events[next].at == t; ++next) {
                    running = events[next].kind == Event::Start;
                    if (running) ++starts;
                }
            }
            if (t >= length) return;
            poll(origin, t);
        }
    }

    FrameScheduler scheduler;
    bool running = false;
    std::uint64_t starts = 0;
    std::vector<nanoseconds> frames;
    std::vector<nanoseconds> stoppedTold;

  private:
    void poll(Clock::time_point origin, nanoseconds t) {
        const FrameDecision d = scheduler.poll(origin + t, running, starts);
        if (d.sendFrame) frames.push_back(t);
        if (d.tellStopped) stoppedTold.push_back(t);
    }
};

struct RuleCase {
    const char* name;
    std::vector<Event> events;
    nanoseconds length;
    std::vector<nanoseconds> frames;
    std::vector<nanoseconds> stoppedTold;
};

class FrameRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(FrameRule, FramesAndStopsLeaveWhenTheRuleSays) {
    SleepingStage stage;
    stage.run(GetParam().events, GetParam().length);
    EXPECT_EQ(stage.frames, GetParam().frames);
    EXPECT_EQ(stage.stoppedTold, GetParam().stoppedTold);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameRule,
    ::testing::Values(
        // An idle line: the start's frame at once, then one a period.
        RuleCase{"StartOnAnIdleLine",
                 {{100ms, Event::Start}},
                 150ms,
                 {100ms, 100ms + P, 100ms + 2 * P},
                 {}},
        // 3 ms after a frame the line is busy: the start's frame waits for its slot.
        RuleCase{"StartThreeMillisecondsAfterAFrame",
                 {{0ms, Event::Start}, {1ms, Event::Stop}, {3ms, Event::Start}},
                 50ms,
                 {0ms, P, 2 * P},
                 {}},
        // The desk's tick: neither a frame more nor an end of the stream.
        RuleCase{"StopAndStartInsideOnePeriod",
                 {{0ms, Event::Start}, {30ms, Event::Stop}, {31ms, Event::Start}},
                 70ms,
                 {0ms, P, 2 * P, 3 * P},
                 {}},
        // A start owes its frame even when a stop follows before the slot.
        RuleCase{"StartThenStopBeforeItsSlot",
                 {{0ms, Event::Start}, {1ms, Event::Stop}, {5ms, Event::Start}, {6ms, Event::Stop}},
                 200ms,
                 {0ms, P},
                 {6ms + kStoppedAfter}},
        // Once the line has been idle for longer than a period, the start sets a new pace.
        RuleCase{"StartLateAfterAStopSetsANewPace",
                 {{0ms, Event::Start}, {1ms, Event::Stop}, {P + 5ms, Event::Start}},
                 P + 50ms,
                 {0ms, P + 5ms, 2 * P + 5ms},
                 {}},
        RuleCase{"ALongStopIsToldOnce",
                 {{0ms, Event::Start}, {100ms, Event::Stop}},
                 400ms,
                 {0ms, P, 2 * P, 3 * P, 4 * P},
                 {100ms + kStoppedAfter}},
        RuleCase{"NeverStartedCardTellsNothing", {}, 1s, {}, {}}),
    [](const auto& c) { return std::string(c.param.name); });

// Ten seconds of the desk's transmitter: every 50 ms (plus the tick's own time) a stop, six
// writes and a start.
std::vector<Event> deskTicks(nanoseconds length) {
    std::vector<Event> events = {{0ms, Event::Start}};
    for (nanoseconds t = 50ms; t < length; t += 50ms + 200us) {
        events.push_back({t, Event::Stop});
        events.push_back({t + 2us, Event::Start});
    }
    return events;
}

// `late` is how late the stage may wake: frames may come that much closer, or later.
void expectLineRate(const SleepingStage& stage, const std::vector<Event>& ticks, nanoseconds late) {
    EXPECT_NEAR(static_cast<double>(stage.frames.size()), 10s / P, 1.0);
    for (std::size_t i = 1; i < stage.frames.size(); ++i) {
        ASSERT_GE(stage.frames[i] - stage.frames[i - 1], P - late) << "frame " << i;
    }
    // The values of each tick leave in the next frame, a period after its start at the latest.
    for (const Event& e : ticks) {
        if (e.kind != Event::Start || e.at + P >= 10s) continue;
        const auto after = std::upper_bound(stage.frames.begin(), stage.frames.end(), e.at);
        ASSERT_NE(after, stage.frames.end());
        EXPECT_LE(*after - e.at, P + late) << "tick at " << e.at.count() << " ns";
    }
    EXPECT_TRUE(stage.stoppedTold.empty()) << "a stop and start inside one tick is no stop";
}

TEST(FrameScheduler, DeskTicksKeepToTheLineRate) {
    const auto ticks = deskTicks(10s);
    SleepingStage stage;
    stage.run(ticks, 10s);
    expectLineRate(stage, ticks, 0ns);
}

TEST(FrameScheduler, AStageWakingLateKeepsItsPaceAndNeverCrowdsFrames) {
    const auto ticks = deskTicks(10s);
    SleepingStage stage;
    // Wake-ups late by 0 to 0.9 ms, as a loaded machine gives them.
    stage.run(ticks, 10s, [](nanoseconds t) { return nanoseconds(t.count() % 900'001); });
    expectLineRate(stage, ticks, kSlotTolerance);
}

TEST(FrameScheduler, AStageHeldUpForLongerThanAPeriodDoesNotCatchUp) {
    SleepingStage stage;
    // The wake for the second slot comes 60 ms late: one frame then, and the pace anew from it.
    stage.run({{0ms, Event::Start}}, 150ms, [](nanoseconds t) { return t == P ? 60ms : 0ns; });
    EXPECT_EQ(stage.frames, (std::vector<nanoseconds>{0ms, P + 60ms, 2 * P + 60ms, 3 * P + 60ms}));
}

}  // namespace
}  // namespace kvt
