// SPDX-License-Identifier: Apache-2.0
// What the monitor is given: the card's state read from memory, and the outputs' state texts.
#include "kvtcard/card_snapshot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kvtcard/published_outputs.h"
#include "kvtcard/virtual_card_ports.h"
#include "recording_dmx_output.h"

namespace kvt {
namespace {

TEST(CardSnapshot, ShowsWhatTheDeskLeftInTheCard) {
    auto card = std::make_unique<CardState>();
    resetCard(*card, 1);
    VirtualCardPorts ports(*card);
    auto write = [&](std::uint16_t address, std::uint8_t value) {
        ports.out(0, static_cast<Byte>(address & 0xFF));
        ports.out(1, static_cast<Byte>(address >> 8));
        ports.out(2, value);
    };
    const auto image = buildFirmwareImage(16);
    for (std::size_t k = 0; k < image.size(); ++k) write(static_cast<std::uint16_t>(k), image[k]);
    const std::uint8_t block[] = {60, 0, 30, 100, 0, 0, 0};
    for (std::size_t i = 0; i < 7; ++i) write(static_cast<std::uint16_t>(1008 + i), block[i]);
    write(1024, 255);
    write(1535, 3);
    ports.in(3);

    OutputStage stage(*card, futexStageWaker());
    testing::RecordingDmxOutput::Log log;
    stage.addOutput(std::make_unique<testing::RecordingDmxOutput>(log));
    SnapshotTaker taker(*card, 0x120, stage);
    const CardSnapshot& s = taker.take();
    EXPECT_EQ(s.base, 0x120);
    EXPECT_EQ(s.typeCode, 1);
    EXPECT_TRUE(s.running);
    EXPECT_EQ(s.firmwareBytes, image.size());
    ASSERT_TRUE(s.firmware);
    EXPECT_EQ(s.firmware->model, 16);
    EXPECT_EQ(s.parameterBlock, (std::array<std::uint8_t, 7>{60, 0, 30, 100, 0, 0, 0}));
    EXPECT_EQ(s.channels[0], 255);
    EXPECT_EQ(s.channels[511], 3);
    ASSERT_EQ(s.outputs.size(), 1u);
    EXPECT_EQ(outputStateText(s.outputs[0].status), "sendet");
}

TEST(CardSnapshot, FirmwareCountPastTheFirmwareAreaIsBounded) {
    // Any process of the user can write the header; the monitor reads it 25 times a second.
    auto card = std::make_unique<CardState>();
    resetCard(*card, 128);
    OutputStage stage(*card, futexStageWaker());
    for (std::uint32_t junk : {1009u, 65536u, 0xFFFFFFFFu}) {
        atomicField(card->firmwareEnd).store(junk);
        SnapshotTaker taker(*card, 0x100, stage);
        const CardSnapshot& s = taker.take();
        EXPECT_EQ(s.firmwareBytes, kFirmwareLimit) << junk;
        EXPECT_FALSE(s.firmware);
    }
}

// An output whose target and state the test sets, counting how often its target is asked for.
class SettableOutput final : public DmxOutput {
  public:
    struct Knobs {
        std::mutex mutex;
        std::string target = "A";
        OutputStatus status{OutputState::Sending, {}};
        std::atomic<int> targetsAsked{0};
    };
    explicit SettableOutput(Knobs& knobs) : knobs_(knobs) {}
    std::string protocol() const override { return "Test"; }
    std::string target() const override {
        ++knobs_.targetsAsked;
        std::lock_guard lock(knobs_.mutex);
        return knobs_.target;
    }
    void sendFrame(const DmxFrame&) override {}
    void outputStopped() override {}
    OutputStatus status() const override {
        std::lock_guard lock(knobs_.mutex);
        return knobs_.status;
    }

  private:
    Knobs& knobs_;
};

TEST(SnapshotTaker, ReadsTargetsAgainWhenAStateChangesOrASecondPassed) {
    auto card = std::make_unique<CardState>();
    resetCard(*card, 1);
    OutputStage stage(*card, futexStageWaker());
    SettableOutput::Knobs knobs;
    stage.addOutput(std::make_unique<SettableOutput>(knobs));
    SnapshotTaker taker(*card, 0x100, stage);
    const std::chrono::steady_clock::time_point t0{};
    using std::chrono::milliseconds;

    EXPECT_EQ(taker.take(t0).outputs.at(0).target, "A");
    {
        std::lock_guard lock(knobs.mutex);
        knobs.target = "B";
    }
    for (int look = 1; look < 25; ++look) taker.take(t0 + milliseconds(40 * look));
    EXPECT_EQ(knobs.targetsAsked, 1) << "a target per look";
    EXPECT_EQ(taker.take(t0 + milliseconds(1000)).outputs.at(0).target, "B");

    {
        std::lock_guard lock(knobs.mutex);
        knobs.target = "C";
        knobs.status = {OutputState::Error, "weg"};
    }
    const CardSnapshot& s = taker.take(t0 + milliseconds(1040));
    EXPECT_EQ(s.outputs.at(0).target, "C");
    EXPECT_EQ(outputStateText(s.outputs.at(0).status), "Fehler: weg");

    stage.addOutput(std::make_unique<SettableOutput>(knobs));
    EXPECT_EQ(taker.take(t0 + milliseconds(1080)).outputs.size(), 2u);
}

// Outputs the page's settings put in show at the next look, in the monitor and on the page, even
// where they are as many and in the same states as the old ones.
TEST(SnapshotTaker, ShowsReplacedOutputsAtTheNextLook) {
    auto card = std::make_unique<CardState>();
    resetCard(*card, 1);
    OutputStage stage(*card, futexStageWaker());
    SettableOutput::Knobs before, after;
    after.target = "neu";
    stage.addOutput(std::make_unique<SettableOutput>(before));
    SnapshotTaker taker(*card, 0x100, stage);
    const std::chrono::steady_clock::time_point t0{};
    EXPECT_EQ(taker.take(t0).outputs.at(0).target, "A");
    std::vector<std::unique_ptr<DmxOutput>> fresh;
    fresh.push_back(std::make_unique<SettableOutput>(after));
    stage.replaceOutputs(std::move(fresh));
    EXPECT_EQ(taker.take(t0 + std::chrono::milliseconds(40)).outputs.at(0).target, "neu");
}

TEST(SnapshotTaker, FollowsTheFirmwareAsItLoadsAndChanges) {
    auto card = std::make_unique<CardState>();
    resetCard(*card, 1);
    VirtualCardPorts ports(*card);
    // A byte write as the library makes it (address low, high, data) in one step.
    auto write = [&](std::uint16_t address, std::uint8_t value) {
        ports.writeAt(0, address, value);
    };
    OutputStage stage(*card, futexStageWaker());
    SnapshotTaker taker(*card, 0x100, stage);
    EXPECT_FALSE(taker.take().firmware);

    const auto image = buildFirmwareImage(12);
    for (std::size_t k = 0; k < image.size(); ++k) write(static_cast<std::uint16_t>(k), image[k]);
    ASSERT_TRUE(taker.take().firmware);
    EXPECT_EQ(taker.take().firmware->model, 12);

    // One byte of the text changed: the checksum no longer matches.
    write(20, static_cast<std::uint8_t>(image[20] ^ 1));
    EXPECT_FALSE(taker.take().firmware);
    write(20, image[20]);
    EXPECT_TRUE(taker.take().firmware);
}

TEST(CardSnapshot, OutputStateTexts) {
    EXPECT_EQ(outputStateText({OutputState::Stopped, {}}), "gestoppt");
    EXPECT_EQ(outputStateText({OutputState::Stopped, "Name wird aufgelöst …"}),
              "Name wird aufgelöst …");
    EXPECT_EQ(outputStateText({OutputState::Error, "olad antwortet nicht"}),
              "Fehler: olad antwortet nicht");
    EXPECT_EQ(outputStateText({OutputState::Error, {}}), "Fehler");
}

// What `kvtcard status` reads of the owner's outputs: whole, and a text too long for its room
// loses whole lines, never a part of one; a shorter text leaves nothing of a longer one.
TEST(PublishedOutputs, ReadBackWholeLinesOnly) {
    auto card = std::make_unique<CardState>();
    EXPECT_EQ(publishedOutputs(*card), "");
    std::string many;
    for (int i = 0; many.size() <= kOutputsTextSize; ++i)
        many += "output Art-Net: 10.0.0." + std::to_string(i) + ":6454; sendet\n";
    publishOutputs(*card, many);
    const std::string back = publishedOutputs(*card);
    EXPECT_GT(back.size(), kOutputsTextSize - 40);
    EXPECT_LT(back.size(), kOutputsTextSize);
    EXPECT_TRUE(many.starts_with(back) && back.ends_with("; sendet\n")) << back;
    publishOutputs(*card, "output OLA: Universum 1; sendet\n");
    EXPECT_EQ(publishedOutputs(*card), "output OLA: Universum 1; sendet\n");
}

}  // namespace
}  // namespace kvt
