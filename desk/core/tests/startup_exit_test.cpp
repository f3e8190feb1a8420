// SPDX-License-Identifier: Apache-2.0
// Start-up order and the two ways the program ends.
#include <gtest/gtest.h>

#include "desk_fixture.h"
#include "tolva6/desk_texts.h"
#include "tolva6/number_text.h"

namespace tolva6::testing {
namespace {

// Runs the desk from start-up to its end and watches the order of the steps. Message boxes serve
// as the observation points: a callback runs while a box is open and sees the state reached so
// far, in particular that the patch is still zero. The exit tests compare three outcomes of the
// card probe, since only a desk without a card shows a message when it closes. After the end,
// events and ticks are sent anyway to show that they have no effect.
class StartupTest : public DeskFixture {};

TEST_F(StartupTest, WithoutCardShowsLevelsAtZeroAndFillsThePatchLast) {
    std::vector<Patch> patchWhileOpen;
    platform.whileBoxOpen = [&](const ShownBox&) {
        // Takes a copy while the box is open, because load() goes on to fill the patch as soon as
        // the callback returns.
        patchWhileOpen.push_back(form.values().Patch);
        // Output fields are written by the first step already.
        EXPECT_EQ(controls.outputTexts[5], " 0%");
    };
    load();
    // Exactly one box during start-up without a card, which also makes the index 0 below valid.
    ASSERT_EQ(patchWhileOpen.size(), 1u);
    EXPECT_EQ(patchWhileOpen[0], (Patch{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(form.values().Patch, (Patch{1, 2, 3, 4, 5, 6}));
    for (int i = 0; i < kChannels; ++i) {
        EXPECT_EQ(controls.outputTexts[i], " 0%");
        EXPECT_EQ(controls.patchTexts[i], NumberText(i + 1));
    }
    EXPECT_EQ(controls.caption, texts::kLoadCaption);
}

TEST_F(StartupTest, TicksDuringCardInitialisationSeeThePatchAtZero) {
    card.base = 256;
    card.memory[1017] = 128;
    std::vector<int> addressesDuringBox;
    platform.whileBoxOpen = [&](const ShownBox&) {
        // Marks the place in the log, so that the writes of the start-up itself are not counted
        // with those of the two ticks.
        const std::size_t before = card.calls.size();
        tick();
        tick();
        addressesDuringBox = card.writtenAddresses(before);
    };
    load();
    // Two ticks with six channel writes each. The address is 1023 plus the patch value, and with
    // the patch still at 0 all twelve land on 1023.
    EXPECT_EQ(addressesDuringBox, std::vector<int>(12, 1023));
    EXPECT_EQ(form.values().Patch, (Patch{1, 2, 3, 4, 5, 6}));
}

TEST_F(StartupTest, EndeWithoutCardShowsTheExitMessageThenEnds) {
    load();
    // Removes the start-up message, so that the box found below is the one of the exit.
    platform.boxes.clear();
    event(&Tolva6Form::Programmende_Click);
    ASSERT_EQ(platform.boxes.size(), 1u);
    EXPECT_EQ(platform.boxes[0].text, texts::kExitMessage);
    EXPECT_EQ(platform.boxes[0].style, MessageStyle::Critical);
    EXPECT_EQ(platform.boxes[0].title, "KORVANT DMX-512 PC-Karte");
    EXPECT_TRUE(controls.programEnded);
    // Nothing runs after the end, ticks included, and the card is left alone.
    const std::size_t calls = card.calls.size();
    // Switched on by hand so that tick() has a running timer to work with and the ended program is
    // what holds it back.
    controls.timerEnabled = true;
    tick();
    event(&Tolva6Form::AboutCard_Click);
    EXPECT_EQ(platform.boxes.size(), 1u);
    EXPECT_EQ(card.calls.size(), calls);
    // A tick without a card beeps while the desk is running, so silence shows that the tick was
    // not handled.
    EXPECT_EQ(platform.beeps, 0);
}

TEST_F(StartupTest, EndeWithCardEndsAtOnceWithoutTouchingTheCard) {
    card.base = 288;
    load();
    platform.boxes.clear();
    const std::size_t calls = card.calls.size();
    event(&Tolva6Form::Programmende_Click);
    EXPECT_TRUE(platform.boxes.empty());
    EXPECT_TRUE(controls.programEnded);
    // Leaving the program makes no card call at all, so the transmitter is not stopped either.
    EXPECT_EQ(card.calls.size(), calls);
}

TEST_F(StartupTest, EndeAfterAProbeBelow256EndsWithoutMessage) {
    // A probe result that is neither 0 nor a usual base of 256 or more. It counts as neither
    // missing nor an error here: no box appears at start-up or at the exit.
    card.base = 17;
    load();
    EXPECT_TRUE(platform.boxes.empty());
    event(&Tolva6Form::Programmende_Click);
    EXPECT_TRUE(platform.boxes.empty());
    EXPECT_TRUE(controls.programEnded);
}

TEST_F(StartupTest, InformationMessagesChangeNothing) {
    load();
    // Gives channel 1 a level other than 0, so that a reset by one of the handlers would be
    // noticed.
    moveFader(1, 40);
    const auto patch = form.values().Patch;
    const auto caption = controls.caption;
    const auto calls = card.calls.size();
    platform.boxes.clear();
    // The second round shows that the handlers can be repeated: box 3 is the first one of that
    // round and must equal box 0.
    for (int round = 0; round < 2; ++round) {
        event(&Tolva6Form::AboutProgram_Click);
        event(&Tolva6Form::AboutCard_Click);
        event(&Tolva6Form::Bild2_Click);
    }
    ASSERT_EQ(platform.boxes.size(), 6u);
    EXPECT_EQ(platform.boxes[0].text,
              std::string(texts::kAuthorshipLine) + "\r");  // the licence sentence is empty
    EXPECT_EQ(platform.boxes[0].style, MessageStyle::Information);
    EXPECT_EQ(platform.boxes[0].title, "A KVT VISUAL BASIC 5 DEMO");
    EXPECT_EQ(platform.boxes[1].text, texts::kCardText);
    EXPECT_EQ(platform.boxes[1].style, MessageStyle::Critical);
    EXPECT_EQ(platform.boxes[1].title, "KORVANT DMX-512 PC-Karte");
    EXPECT_EQ(platform.boxes[2].text, "KORVANT Tel. 0999-4815 162");
    EXPECT_EQ(platform.boxes[2].style, MessageStyle::Information);
    EXPECT_EQ(platform.boxes[2].title, "Info");
    EXPECT_EQ(platform.boxes[3].text, platform.boxes[0].text);
    EXPECT_EQ(form.values().Patch, patch);
    EXPECT_EQ(form.values().Level[1], 40);
    EXPECT_EQ(controls.caption, caption);
    EXPECT_EQ(card.calls.size(), calls);
}

TEST(DeskTextsTest, ExitMessageEndsWithTheCardTextsOrderParagraph) {
    const std::string exit = texts::kExitMessage;
    const std::string cardText = texts::kCardText;
    // Takes the text from this word to the end. If the word were missing, substr would throw and
    // fail the test.
    const std::string tail = cardText.substr(cardText.find("Vielleicht"));
    EXPECT_EQ(exit.substr(exit.size() - tail.size()), tail);
    // C2 B4 is the acute accent in UTF-8. The text uses that character where an ASCII apostrophe
    // might be expected, and an editor or encoding change would break it.
    EXPECT_NE(tail.find("gibt\xC2\xB4s"), std::string::npos);
}

}  // namespace
}  // namespace tolva6::testing
