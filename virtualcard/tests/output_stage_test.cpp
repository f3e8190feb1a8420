// SPDX-License-Identifier: Apache-2.0
// The output stage's thread against a card in plain memory: frames carry the slots written before
// a start, lone stops take effect, outputs hear of a lasting stop.
#include "kvtcard/output_stage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "kvt/testing/eventually.h"
#include "kvtcard/card_wake.h"
#include "kvtcard/virtual_card_ports.h"
#include "recording_dmx_output.h"

namespace kvt {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::RecordingDmxOutput;

class OutputStageTest : public ::testing::Test {
  protected:
    OutputStageTest() {
        resetCard(*card, 128);
        stage.addOutput(std::make_unique<RecordingDmxOutput>(log));
        stage.start();
    }

    std::size_t framesSent() {
        std::lock_guard lock(log.mutex);
        return log.frames.size();
    }

    std::unique_ptr<CardState> card = std::make_unique<CardState>();
    VirtualCardPorts ports{*card};
    RecordingDmxOutput::Log log;
    OutputStage stage{*card, futexStageWaker()};
};

TEST_F(OutputStageTest, FrameAfterAStartCarriesTheSlotsWrittenBeforeIt) {
    ports.out(0, 0x00);
    ports.out(1, 0x04);
    ports.out(2, 200);  // channel 1
    ports.out(0, 0xFF);
    ports.out(1, 0x05);
    ports.out(2, 17);  // channel 512
    ports.in(3);
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(log.mutex);
        return !log.frames.empty() && log.frames.back()[0] == 200 && log.frames.back()[511] == 17;
    }));
    EXPECT_TRUE(eventually([&] { return atomicField(card->frames).load() >= 3; }));
}

TEST_F(OutputStageTest, LoneStopTakesEffectAndOutputsHearOfIt) {
    ports.in(3);
    ASSERT_TRUE(eventually([&] { return framesSent() > 0; }));
    // Right after a frame: the next slot is most of a period away, far more than the 3 ms after
    // which the stop stands. The stage, which sleeps through the stop, must time it from when it
    // was written, not from when it saw it, and so send no frame at that slot.
    const std::size_t before = framesSent();
    ASSERT_TRUE(eventually([&] { return framesSent() > before; }));
    ports.out(0, 0x00);  // vbDMXStop, and nothing after it
    const std::size_t atStop = framesSent();
    ASSERT_TRUE(eventually([&] { return !outputRunning(*card); }));
    EXPECT_TRUE(eventually([&] {
        std::lock_guard lock(log.mutex);
        return log.stopsTold == 1;
    }));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(framesSent(), atStop) << "frames after the stop";
}

TEST_F(OutputStageTest, RunningStageSleepsThroughTheDesksTicks) {
    ports.in(3);
    ASSERT_TRUE(eventually([&] { return framesSent() > 0; }));
    const std::uint64_t wakeUps = stage.wakeUps();
    const std::size_t sent = framesSent();
    // A second of the desk's 50 ms tick: stop, six slot writes, start.
    for (int tick = 0; tick < 20; ++tick) {
        ports.out(0, 0x00);
        for (std::uint16_t c = 0; c < 6; ++c) {
            ports.writeAt(0, static_cast<std::uint16_t>(kFirstSlotAddress + c),
                          static_cast<Byte>(tick));
        }
        ports.in(3);
        std::this_thread::sleep_for(50ms);
    }
    const auto frames = static_cast<std::uint64_t>(framesSent() - sent);
    EXPECT_GT(frames, 30u);
    // A frame's wake-up each, and a few to spare for a tick that met the stage between its stop
    // and its start; a wake-up per tick would be 20 more.
    EXPECT_LE(stage.wakeUps() - wakeUps, frames + 3);
}

TEST_F(OutputStageTest, StoppedStageSleepsThroughMemoryAccessesUntilTheNextStart) {
    ports.in(3);
    ASSERT_TRUE(eventually([&] { return framesSent() > 0; }));
    ports.out(0, 0x00);  // a lone stop: the stage times it out and tells the outputs
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(log.mutex);
        return log.stopsTold == 1;
    }));
    // Settled: asleep until a start, with nothing else to wait for.
    ASSERT_TRUE(eventually([&] { return atomicField(card->stageWaiting).load() == wake::kOnRun; }));
    const std::uint64_t wakeUps = stage.wakeUps();
    const std::size_t sent = framesSent();
    // Two seconds of firmware-style loads and of nothing at all.
    for (int round = 0; round < 4; ++round) {
        for (std::uint16_t k = 0; k < 32766; ++k) {
            ports.writeAt(0, k, static_cast<Byte>(k));
            (void)ports.readAt(0, k);
        }
        std::this_thread::sleep_for(500ms);
    }
    EXPECT_EQ(stage.wakeUps(), wakeUps) << "the stage woke while output stayed stopped";
    EXPECT_EQ(framesSent(), sent);
    ports.in(3);
    EXPECT_TRUE(eventually([&] { return framesSent() > sent; })) << "a start wakes the stage";
}

TEST_F(OutputStageTest, ListsItsOutputs) {
    const auto outputs = stage.outputs();
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0].protocol, "Test");
    EXPECT_EQ(outputs[0].target, "Rekorder");
    EXPECT_EQ(outputs[0].status.state, OutputState::Sending);
}

// The page's settings put new outputs in while frames go out and the monitor asks for texts: the
// next frames reach the new output alone, and the old one ends on the caller's thread.
TEST_F(OutputStageTest, ReplacedOutputsTakeTheNextFramesWhileQuestionsGoOn) {
    ports.in(3);
    ASSERT_TRUE(eventually([&] { return framesSent() >= 2; }));
    std::atomic<bool> asking{true};
    std::jthread monitor([&] {
        while (asking) (void)stage.outputs();
    });
    RecordingDmxOutput::Log fresh;
    for (int round = 0; round < 20; ++round) {
        std::vector<std::unique_ptr<DmxOutput>> outputs;
        outputs.push_back(std::make_unique<RecordingDmxOutput>(round % 2 == 0 ? fresh : log));
        stage.replaceOutputs(std::move(outputs));
    }
    // The last round put an output on `log` in: `fresh` hears nothing more.
    const auto freshFrames = [&] {
        std::lock_guard lock(fresh.mutex);
        return fresh.frames.size();
    };
    const std::size_t before = framesSent();
    ASSERT_TRUE(eventually([&] { return framesSent() >= before + 3; }));
    const std::size_t heard = freshFrames();
    const std::size_t logHeard = framesSent();
    ASSERT_TRUE(eventually([&] { return framesSent() >= logHeard + 3; }));
    EXPECT_EQ(freshFrames(), heard) << "an output taken out still gets frames";
    asking = false;
    EXPECT_EQ(stage.outputs().size(), 1u);
    EXPECT_EQ(stage.outputsReplaced(), 20u);
}

}  // namespace
}  // namespace kvt
