// SPDX-License-Identifier: Apache-2.0
// The transmitter: DMX values, the eight calls of a tick, start and stop with their check marks.
#include <gtest/gtest.h>

#include "desk_fixture.h"
#include "tolva6/dmx_value.h"

namespace tolva6::testing {
namespace {

// Follows channel levels to the bytes on the card and checks when they are sent. A level from 0 to
// 100 becomes a DMX value from 0 to 255. Each tick stops the card, writes the six channels at 1023
// plus their patch value and starts the card again. The menu handlers start and stop both card and
// timer and move the check mark between the two entries. Without a card the handlers do nothing,
// and a tick beeps and switches its own timer off.
TEST(DmxValueTest, LevelsAsDmxValuesInDoublePrecision) {
    const std::pair<int, int> cases[] = {{0, 0},    {1, 3},    {2, 5},    {10, 26},
                                         {25, 64},  {30, 77},  {50, 127}, {70, 179},
                                         {75, 191}, {90, 229}, {99, 252}, {100, 255}};
    for (auto [level, value] : cases) {
        EXPECT_EQ(DmxValue(static_cast<std::int16_t>(level)), value) << level;
    }
    // Every other level is L * 255 / 100 rounded half up.
    for (int level = 0; level <= 100; ++level) {
        // The levels 10, 30, 50, 70 and 90 fall exactly on a half, for example 50 x 255 / 100 =
        // 127.5. In double precision 50 and 90 come out at 127 and 229, while 10, 30 and 70 go up
        // to 26, 77 and 179. Integer rounding would give 128 and 230, so these two are left to the
        // table above.
        if (level == 50 || level == 90) continue;
        EXPECT_EQ(DmxValue(static_cast<std::int16_t>(level)), (level * 255 + 50) / 100) << level;
    }
}

class TransmitterTest : public DeskFixture {
  protected:
    void SetUp() override {
        card.base = 320;
        card.memory[1017] = 128;
        load();
        // Forgets the calls of the start-up, so the tests can compare the log with their own calls
        // alone.
        card.calls.clear();
    }
};

TEST_F(TransmitterTest, TickStopsWritesTheSixPatchedChannelsAndStarts) {
    moveFader(0, 50);
    moveFader(2, 90);
    moveFader(5, 100);
    // Going down from 6, the channels 5 to 1 are all in use, so the step wraps to 100 and the
    // write goes to 1023 + 100 = 1123.
    key(5, kKeyDown);  // channel 6 to patch 100
    tick();
    // The writes come in channel order between one stop and one start. Channels at level 0 are
    // written too, so a fader pulled down reaches the card with the next tick.
    const std::vector<CardCall> expected = {
        {"vbDMXStop", {320}},          {"vbWByte", {320, 1024, 127}}, {"vbWByte", {320, 1025, 0}},
        {"vbWByte", {320, 1026, 229}}, {"vbWByte", {320, 1027, 0}},   {"vbWByte", {320, 1028, 0}},
        {"vbWByte", {320, 1123, 255}}, {"vbDMXStart", {320}},
    };
    EXPECT_EQ(card.calls, expected);
    EXPECT_TRUE(controls.timerEnabled);
    EXPECT_TRUE(controls.checked[MenuItem::DMXSTART]);
    EXPECT_FALSE(controls.checked[MenuItem::DMXSTOP]);
}

TEST_F(TransmitterTest, RepatchedChannelLeavesItsOldSlotAlone) {
    moveFader(0, 100);
    tick();
    key(0, kKeyUp);  // 1 -> 7
    tick();
    // The first tick wrote 255 for patch 1 at 1024. After the change to 7 the second writes to
    // 1030, and nobody clears 1024, so the old slot keeps its last value.
    EXPECT_EQ(card.memory[1024], 255);
    EXPECT_EQ(card.memory[1030], 255);
}

TEST_F(TransmitterTest, StopEndsTheWritesAndStartResumesThemWithTheLevelsOfThen) {
    event(&Tolva6Form::DMXSTOP_CLICK);
    EXPECT_EQ(card.calls, (std::vector<CardCall>{{"vbDMXStop", {320}}}));
    EXPECT_FALSE(controls.timerEnabled);
    EXPECT_FALSE(controls.checked[MenuItem::DMXSTART]);
    EXPECT_TRUE(controls.checked[MenuItem::DMXSTOP]);
    moveFader(1, 25);
    tick();  // the timer is off: no tick comes
    EXPECT_EQ(card.calls.size(), 1u);
    // Stopping affects only the sending. Levels and output fields still follow the faders.
    EXPECT_EQ(controls.outputTexts[1], " 25%");

    event(&Tolva6Form::DMXSTOP_CLICK);  // again while stopped: calls the card again
    EXPECT_EQ(card.calls.size(), 2u);
    event(&Tolva6Form::DMXSTART_Click);
    tick();
    // Level 25 is 63.75 and rounds to 64. The fader was moved while stopped, and the first tick
    // after the start sends the value it has now.
    EXPECT_EQ(card.memory[1025], 64);
    EXPECT_TRUE(controls.checked[MenuItem::DMXSTART]);
}

TEST_F(TransmitterTest, StartWhileRunningStartsTheCardAndTheIntervalAgain) {
    // The start-up has already started the timer, so the count is compared with this value and not
    // with 0.
    const int starts = controls.timerStarts;
    event(&Tolva6Form::DMXSTART_Click);
    event(&Tolva6Form::DMXSTART_Click);
    EXPECT_EQ(card.calls, (std::vector<CardCall>{{"vbDMXStart", {320}}, {"vbDMXStart", {320}}}));
    EXPECT_EQ(controls.timerStarts, starts + 2);
}

TEST(TransmitterWithoutCardTest, StartAndStopDoNothingAndATickBeepsAndStopsTheTimer) {
    Desk desk;
    desk.load();
    desk.card.calls.clear();
    // Set by hand so that the check has something to lose: a handler that moved the marks without
    // a card would clear it.
    desk.controls.checked[MenuItem::DMXSTOP] = true;
    desk.event(&Tolva6Form::DMXSTART_Click);
    desk.event(&Tolva6Form::DMXSTOP_CLICK);
    EXPECT_TRUE(desk.card.calls.empty());
    EXPECT_FALSE(desk.controls.timerEnabled);
    EXPECT_TRUE(desk.controls.checked[MenuItem::DMXSTOP]);

    // Without a card the timer is off, so it is switched on to let one tick through. That tick
    // beeps once and turns the timer off again, so the beeps do not go on.
    desk.controls.timerEnabled = true;
    desk.tick();
    EXPECT_EQ(desk.platform.beeps, 1);
    EXPECT_FALSE(desk.controls.timerEnabled);
    EXPECT_TRUE(desk.card.calls.empty());
    EXPECT_TRUE(desk.platform.boxes.size() == 1u);  // only the start-up message
    EXPECT_FALSE(desk.controls.checked[MenuItem::DMXSTART]);
    EXPECT_TRUE(desk.controls.checked[MenuItem::DMXSTOP]);
}

}  // namespace
}  // namespace tolva6::testing
