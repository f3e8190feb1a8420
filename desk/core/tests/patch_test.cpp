// SPDX-License-Identifier: Apache-2.0
// Patch editing: Up and Down step past the DMX channels the other channels use, within 1..100.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "desk_fixture.h"

namespace tolva6::testing {
namespace {

// A desk after start-up without a card, with the patch walked to `start` through Up keys.
void loadWithPatch(Desk& desk, const Patch& start) {
    desk.load();
    // Reach the start patch the way a user would: field by field with the Up key.
    for (int i = 0; i < kChannels; ++i) {
        // The limit ends the walk when the wanted channel cannot be reached because another field
        // holds it. There are 100 channels, so 200 presses are more than a full round. The fields
        // are set in index order, which matters: for {100, 1, 2, 4, 5, 6} the second field can
        // step to 1 only because the first has already moved from 1 to 100.
        for (int n = 0; n < 200 && desk.form.values().Patch[i] != start[i]; ++n) {
            desk.key(i, kKeyUp);
        }
    }
    ASSERT_EQ(desk.form.values().Patch, start);
}

TEST(PatchTest, StepsAndClashesFromKnownPatches) {
    struct Case {
        Patch before;
        // Counted from 1, as the fields are seen on the desk. The index used for the key press is
        // one less.
        int field;
        int key;
        Patch after;
        const char* text;
    };
    const Patch startUp = {1, 2, 3, 4, 5, 6};
    // A step goes on in its direction until it meets a free channel, wrapping between 100 and 1.
    // From 1 upwards, 2 to 6 are taken, so it lands on 7; from 2 downwards, 1 is taken, so it
    // wraps to 100. In the last case 96 to 100 are all in use, so 95 goes up to 1.
    const Case cases[] = {
        {startUp, 1, kKeyUp, {7, 2, 3, 4, 5, 6}, " 7"},
        {startUp, 1, kKeyDown, {100, 2, 3, 4, 5, 6}, " 100"},
        {startUp, 5, kKeyUp, {1, 2, 3, 4, 7, 6}, " 7"},
        {startUp, 6, kKeyUp, {1, 2, 3, 4, 5, 7}, " 7"},
        {startUp, 2, kKeyDown, {1, 100, 3, 4, 5, 6}, " 100"},
        {startUp, 6, kKeyDown, {1, 2, 3, 4, 5, 100}, " 100"},
        {{99, 100, 3, 4, 5, 6}, 1, kKeyUp, {1, 100, 3, 4, 5, 6}, " 1"},
        {{100, 1, 2, 4, 5, 6}, 1, kKeyUp, {3, 1, 2, 4, 5, 6}, " 3"},
        {{96, 97, 98, 99, 100, 95}, 6, kKeyUp, {96, 97, 98, 99, 100, 1}, " 1"},
    };
    for (const auto& c : cases) {
        Desk desk;
        loadWithPatch(desk, c.before);
        const int index = c.field - 1;
        desk.key(index, c.key);
        EXPECT_EQ(desk.form.values().Patch, c.after) << "field " << c.field;
        EXPECT_EQ(desk.controls.patchTexts[index], c.text) << "field " << c.field;
    }
}

TEST(PatchTest, ShiftAndCtrlDoNotChangeTheStep) {
    // Runs through the four combinations of two modifier bits: none, each alone, and both
    // together.
    for (int shift : {0, 1, 2, 3}) {
        Desk desk;
        desk.load();
        desk.key(4, kKeyUp, shift);
        desk.key(0, kKeyDown, shift);
        // Field 4 goes from 5 past the used 6 to 7, and field 0 from 1 down to 100, the same as
        // without a modifier.
        EXPECT_EQ(desk.form.values().Patch, (Patch{100, 2, 3, 4, 7, 6})) << shift;
    }
}

TEST(PatchTest, OtherKeysLeaveThePatchAndRewriteTheField) {
    Desk desk;
    desk.load();
    // Digits, letters, Left, Right, Delete, Home, Page Up/Down, F-keys, Enter, Space.
    for (int code : {48, 57, 65, 90, 37, 39, 46, 36, 33, 34, 112, 13, 32, 8, 0, 255}) {
        // Put back before each key, so the " 4" below must come from this key press and not from
        // an earlier one.
        desk.controls.patchTexts[3] = "12x";
        desk.key(3, code);
        EXPECT_EQ(desk.form.values().Patch, (Patch{1, 2, 3, 4, 5, 6})) << code;
        EXPECT_EQ(desk.controls.patchTexts[3], " 4") << code;
    }
}

TEST(PatchTest, RandomKeySequencesKeepThePatchDistinctAndInRange) {
    // The fixed seed repeats the same key sequence on each run with the same standard library, so
    // the run and key number in a failure message are enough to find it again.
    std::mt19937 random(20240611);
    for (int run = 0; run < 50; ++run) {
        Desk desk;
        desk.load();
        for (int n = 0; n < 400; ++n) {
            const int field = std::uniform_int_distribution<int>(0, kChannels - 1)(random);
            // Three out of four presses are arrow keys. The rest are arbitrary codes from 0 to
            // 255, to mix keys that must not change the patch in between.
            const int code = std::uniform_int_distribution<int>(0, 3)(random) < 3
                                 ? (random() % 2 ? kKeyUp : kKeyDown)
                                 : static_cast<int>(random() % 256);
            desk.key(field, code);
            const Patch& patch = desk.form.values().Patch;
            // A set drops duplicates, so six entries mean that no two fields share a channel. This
            // is checked after each key, because a later step could hide a clash.
            ASSERT_EQ(std::set<std::int16_t>(patch.begin(), patch.end()).size(), 6u)
                << "run " << run << " key " << n;
            ASSERT_TRUE(std::all_of(patch.begin(), patch.end(),
                                    [](std::int16_t p) { return p >= 1 && p <= 100; }));
        }
    }
}

}  // namespace
}  // namespace tolva6::testing
