// SPDX-License-Identifier: Apache-2.0
// Channel levels: fader times master, the output fields, and the flash buttons' shared save slot.
#include <gtest/gtest.h>

#include "desk_fixture.h"
#include "tolva6/number_text.h"

namespace tolva6::testing {
namespace {

// Follows a fader value through the master to the level and the text in the output field, and a
// flash press through to its release. Numbers are shown with a leading blank where a minus sign
// would stand, which is why the expected fields read " 5%". A channel's level is fader times
// master over 100, and moving the master recomputes all six channels. A flash press saves the
// fader's value and sets the fader to 100; the release writes the saved value back. There is a
// single saved value for all buttons, so overlapping presses affect each other.
TEST(NumberTextTest, BlankBeforeNonNegativeMinusBeforeNegative) {
    const std::pair<int, const char*> cases[] = {{0, " 0"},  {7, " 7"},         {100, " 100"},
                                                 {-2, "-2"}, {32767, " 32767"}, {-32768, "-32768"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(NumberText(value), text) << value;
}

class LevelsTest : public DeskFixture {};

TEST_F(LevelsTest, LevelIsFaderTimesMasterOverHundredRoundedDown) {
    struct Case {
        int fader, master, level;
        const char* text;
    };
    // The fraction is dropped, not rounded: 10 x 9 = 90 gives 0, 33 x 33 = 1089 gives 10 and 99 x
    // 99 = 9801 gives 98. Only a full 100 is shown as "FF", without blank or percent sign.
    const Case cases[] = {
        {0, 100, 0, " 0%"},    {1, 100, 1, " 1%"},    {100, 1, 1, " 1%"},    {10, 9, 0, " 0%"},
        {50, 50, 25, " 25%"},  {33, 33, 10, " 10%"},  {75, 80, 60, " 60%"},  {99, 99, 98, " 98%"},
        {99, 100, 99, " 99%"}, {100, 99, 99, " 99%"}, {100, 100, 100, "FF"}, {100, 0, 0, " 0%"},
    };
    for (const auto& c : cases) {
        controls.moveMaster(static_cast<std::int16_t>(c.master));
        moveFader(2, c.fader);
        // Sent by hand after both values are set, so the check does not rely on moveFader
        // reporting a change when two cases in a row use the same fader value.
        event(&Tolva6Form::Fader_Change, 2);
        EXPECT_EQ(form.values().Level[2], c.level) << c.fader << " x " << c.master;
        EXPECT_EQ(controls.outputTexts[2], c.text) << c.fader << " x " << c.master;
    }
}

TEST_F(LevelsTest, MasterRewritesAllSixFieldsInChannelOrder) {
    for (int i = 0; i < kChannels; ++i) moveFader(i, 10 * (i + 1));
    // Drops the writes caused by the fader moves, so that only those of the master remain.
    controls.outputWrites.clear();
    controls.moveMaster(50);
    const std::vector<std::pair<int, std::string>> expected = {
        {0, " 5%"}, {1, " 10%"}, {2, " 15%"}, {3, " 20%"}, {4, " 25%"}, {5, " 30%"}};
    EXPECT_EQ(controls.outputWrites, expected);
    // Even an unchanged level is written again.
    controls.outputWrites.clear();
    // The master has not moved since, yet the same six writes are expected again in the same
    // order.
    event(&Tolva6Form::MASTER_Scroll);
    EXPECT_EQ(controls.outputWrites, expected);
}

TEST_F(LevelsTest, TypedOutputTextIsOverwrittenByTheNextRecompute) {
    // The text lives only in the control. The level comes from fader and master, so whatever was
    // typed has no influence on the next value.
    controls.outputTexts[4] = "abc";
    moveFader(4, 30);
    EXPECT_EQ(controls.outputTexts[4], " 30%");
}

TEST_F(LevelsTest, FlashBringsTheChannelToTheMasterAndRestoresOnRelease) {
    controls.moveMaster(60);
    moveFader(0, 20);
    flashDown(0, 2);  // any mouse button
    EXPECT_EQ(controls.faders[0], 100);
    // Pressed, the fader stands at 100 and the channel shows 100 x 60 / 100 = 60. After the
    // release it is back at 20, which gives 12.
    EXPECT_EQ(controls.outputTexts[0], " 60%");
    flashUp(0, 2);
    EXPECT_EQ(controls.faders[0], 20);
    EXPECT_EQ(controls.outputTexts[0], " 12%");
}

// Each step is a press (+) or release (-) on a flash button, channel index given.
struct FlashCase {
    const char* name;
    std::vector<std::pair<int, int>> faders;  // channel, start value
    std::vector<std::pair<char, int>> steps;
    std::vector<std::pair<int, int>> expected;  // channel, fader value at the end
};

TEST(FlashTest, OneSaveSlotForAllFlashButtons) {
    // In the first case the press on 0 saves 30 and the press on 1 replaces it with 50, so both
    // releases write 50 and channel 0 loses its 30. The order of the releases makes no difference.
    // With two mouse buttons on one flash, the second press saves the 100 set by the first, so the
    // original 40 is lost.
    const FlashCase cases[] = {
        {"two presses then releases, first released first",
         {{0, 30}, {1, 50}},
         {{'+', 0}, {'+', 1}, {'-', 0}, {'-', 1}},
         {{0, 50}, {1, 50}}},
        {"two presses then releases, second released first",
         {{0, 30}, {1, 50}},
         {{'+', 0}, {'+', 1}, {'-', 1}, {'-', 0}},
         {{0, 50}, {1, 50}}},
        {"two buttons of the mouse on one flash",
         {{3, 40}},
         {{'+', 3}, {'+', 3}, {'-', 3}, {'-', 3}},
         {{3, 100}}},
        {"release without a press restores 0", {{5, 70}}, {{'-', 5}}, {{5, 0}}},
        {"flash on a fader at 100 stays there", {{2, 100}}, {{'+', 2}, {'-', 2}}, {{2, 100}}},
    };
    for (const auto& c : cases) {
        // A new desk for each case, because the saved value outlives a release. The case without a
        // press relies on it still being 0.
        Desk desk;
        for (auto [channel, value] : c.faders) desk.moveFader(channel, value);
        for (auto [kind, channel] : c.steps) {
            if (kind == '+')
                desk.flashDown(channel);
            else
                desk.flashUp(channel);
        }
        for (auto [channel, value] : c.expected) {
            EXPECT_EQ(desk.controls.faders[channel], value) << c.name;
        }
    }
}

}  // namespace
}  // namespace tolva6::testing
