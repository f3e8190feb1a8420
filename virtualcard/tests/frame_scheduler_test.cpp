// Frame timing of the output stage, on a clock the test advances.
#include "kvtcard/frame_scheduler.h"

#include <gtest/gtest.h>

#include <vector>

namespace kvt {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Polls the scheduler every half millisecond, as the stage does, and records what it decided.
class SchedulerRun {
  public:
    // act(t) runs before each poll at t since the start and may change running / starts.
    template <typename Act>
    void run(std::chrono::nanoseconds length, Act act) {
        for (std::chrono::nanoseconds t{0}; t < length; t += 500us) {
            act(t);
            const FrameDecision d = scheduler.poll(Clock::time_point{} + 1h + t, running, starts);
            if (d.sendFrame) frames.push_back(t);
            if (d.tellStopped) stoppedTold.push_back(t);
        }
    }

    FrameScheduler scheduler;
    bool running = false;
    std::uint64_t starts = 0;
    std::vector<std::chrono::nanoseconds> frames;
    std::vector<std::chrono::nanoseconds> stoppedTold;
};

TEST(FrameScheduler, RunningOutputSendsAboutFortyFourFramesASecond) {
    SchedulerRun r;
    r.run(1s, [&](auto t) {
        if (t == 0ns) {
            r.running = true;
            ++r.starts;
        }
    });
    EXPECT_EQ(r.frames.front(), 0ns);
    EXPECT_GE(r.frames.size(), 43u);
    EXPECT_LE(r.frames.size(), 45u);
    // Frames keep to the period on average; each lands on the poll at or after its due time.
    for (std::size_t i = 1; i < r.frames.size(); ++i) {
        EXPECT_GE(r.frames[i] - r.frames[i - 1], kFramePeriod - 500us);
        EXPECT_LE(r.frames[i] - r.frames[i - 1], kFramePeriod + 500us);
    }
    EXPECT_TRUE(r.stoppedTold.empty());
}

TEST(FrameScheduler, EveryStartSendsAFrameAtOnce) {
    SchedulerRun r;
    r.running = true;
    r.run(500ms, [&](auto t) {
        if (t % 50ms == 7ms) ++r.starts;  // the desk's tick: stop, six writes, start
    });
    for (auto tick = 7ms; tick < 500ms; tick += 50ms) {
        EXPECT_NE(std::find(r.frames.begin(), r.frames.end(), tick), r.frames.end())
            << "no frame at the start at " << tick.count() << " ms";
    }
    EXPECT_TRUE(r.stoppedTold.empty()) << "a stop and start inside one tick is no stop";
}

TEST(FrameScheduler, StartWhileStoppedSendsAFrameEvenIfStoppedAgainAtOnce) {
    SchedulerRun r;
    r.run(100ms, [&](auto t) {
        if (t == 40ms) ++r.starts;  // running stays false: a stop followed within the poll
    });
    EXPECT_EQ(r.frames, std::vector<std::chrono::nanoseconds>{40ms});
}

TEST(FrameScheduler, OutputsHearOfAStopOnceAfterAFewFramePeriods) {
    SchedulerRun r;
    r.running = true;
    r.run(1s, [&](auto t) {
        if (t == 100ms) r.running = false;
        if (t == 600ms) r.running = true;
        if (t == 700ms) r.running = false;
    });
    ASSERT_EQ(r.stoppedTold.size(), 2u);
    EXPECT_GE(r.stoppedTold[0], 100ms + kStoppedAfter);
    EXPECT_LE(r.stoppedTold[0], 100ms + kStoppedAfter + 500us);
    EXPECT_GE(r.stoppedTold[1], 700ms + kStoppedAfter);
    for (auto f : r.frames) EXPECT_FALSE(f >= 100ms && f < 600ms) << "frame while stopped";
}

TEST(FrameScheduler, NeverStartedCardTellsNothing) {
    SchedulerRun r;
    r.run(1s, [](auto) {});
    EXPECT_TRUE(r.frames.empty());
    EXPECT_TRUE(r.stoppedTold.empty());
}

}  // namespace
}  // namespace kvt
