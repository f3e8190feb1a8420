// SPDX-License-Identifier: Apache-2.0
// Card initialisation: probes, images, type codes, the information message, parameter block,
// channel clear, the two starts and the caption.
#include <gtest/gtest.h>

#include <algorithm>

#include "desk_fixture.h"
#include "tolva6/desk_texts.h"

namespace tolva6::testing {
namespace {

// Runs the card initialisation, directly or through the form's start-up, against a fake card that
// records its calls. The card's base, its scripted probe answers and the type code at address 1017
// choose the path; the tests then check calls, boxes, menu state and caption. Hooks on the
// platform act while a message box is open or events are pumped, the two points where a timer tick
// can interleave with the handler.
class CardInitTest : public DeskFixture {
  protected:
    // 256 is the lowest address with which the handler goes on; it returns early for 255 and
    // below.
    void SetUp() override { card.base = 256; }
};

TEST_F(CardInitTest, TypeCodesChooseNameImagesTitleAndCaption) {
    struct Case {
        int code;
        const char* name;
        int loads;
        const char* title;
    };
    // The title shows the byte count of the last load, so type 1 reports the 7 bytes of the second
    // image and not the 40 of the first.
    const Case cases[] = {
        {128, "K40B-LC KVT Internet Karte", 1, "KVT DMX-512 PC-Karte:  40 Bytes geladen"},
        {1, "K40B KVT Profi-Karte", 2, "KVT DMX-512 PC-Karte:  7 Bytes geladen"},
        {0, "unbekannt....", 1, "KVT DMX-512 PC-Karte:  40 Bytes geladen"},
        {255, "unbekannt....", 1, "KVT DMX-512 PC-Karte:  40 Bytes geladen"},
    };
    for (const auto& c : cases) {
        // A fresh desk for each case, since calls and boxes add up over a desk's life.
        Desk desk;
        desk.card.base = 288;
        desk.card.memory[1017] = static_cast<std::uint8_t>(c.code);
        desk.load();
        const auto names = desk.card.functionNames();
        // The handler probes twice and each firmware load probes once more: 3 probes for one
        // image, 4 for two.
        EXPECT_EQ(std::count(names.begin(), names.end(), "vbCardAdr"), 2 + c.loads) << c.code;
        EXPECT_EQ(std::count(names.begin(), names.end(), "vbDMXStart"), 2) << c.code;
        ASSERT_EQ(desk.platform.boxes.size(), 1u) << c.code;
        // The two blanks before 288 are the one in the message text and the one NumberText puts
        // before values from 0 up.
        EXPECT_EQ(desk.platform.boxes[0].text,
                  std::string("Karten-Adresse =  288\rDMX-Kartentyp =  ") + c.name);
        EXPECT_EQ(desk.platform.boxes[0].style, MessageStyle::Information);
        EXPECT_EQ(desk.platform.boxes[0].title, c.title) << c.code;
        EXPECT_EQ(desk.controls.caption,
                  std::string(c.name) + " als Demo-Lichtsteuerpult mit Patching");
        EXPECT_TRUE(desk.controls.timerEnabled);
        EXPECT_TRUE(desk.controls.enabled[MenuItem::DMXSTART]);
        EXPECT_TRUE(desk.controls.enabled[MenuItem::DMXSTOP]);
        EXPECT_TRUE(desk.controls.checked[MenuItem::DMXSTART]);
        EXPECT_FALSE(desk.controls.checked[MenuItem::DMXSTOP]);
        // Type 1: the second image went in after the type code was read.
        if (c.code == 1) {
            // Address 6 holds the last byte of the 7-byte second image, written over the first
            // image's byte there.
            EXPECT_EQ(desk.card.memory[6], 0x16);
        }
    }
}

TEST_F(CardInitTest, OneRunMakesItsCallsInOrder) {
    card.memory[1017] = 128;
    std::size_t callsWhenBoxOpened = 0;
    // Noting the call count when the box opens splits the run into the calls before the message
    // and those after it.
    platform.whileBoxOpen = [&](const ShownBox&) { callsWhenBoxOpened = card.calls.size(); };
    event(&Tolva6Form::DMXInit_Click);

    std::vector<CardCall> expected = {{"vbCardAdr", {0}}, {"vbCardAdr", {0}}, {"vbCardAdr", {0}}};
    for (int k = 0; k < 40; ++k) {
        // The loader reads every byte back right after writing it, so writes and reads alternate.
        expected.push_back({"vbWByte", {256, k, 0x12}});
        expected.push_back({"vbRByte", {256, k}});
    }
    expected.push_back({"vbDMXStart", {256}});
    expected.push_back({"vbRByte", {256, 1017}});
    const std::size_t untilBox = expected.size();
    const int parameters[] = {60, 0, 30, 100, 0, 0, 0};
    for (int i = 0; i < 7; ++i) expected.push_back({"vbWByte", {256, 1008 + i, parameters[i]}});
    for (int i = 0; i < 256; ++i) {
        // One pass of the clearing loop writes a slot in each half, so the order is 1024, 1280,
        // 1025, 1281 and so on.
        expected.push_back({"vbWByte", {256, 1024 + i, 0}});
        expected.push_back({"vbWByte", {256, 1280 + i, 0}});
    }
    expected.push_back({"vbDMXStart", {256}});
    EXPECT_EQ(card.calls, expected);
    // Parameters and clear come only after the user closed the information message.
    EXPECT_EQ(callsWhenBoxOpened, untilBox);
    EXPECT_EQ(platform.doEventsCalls, 1);
    // The handler fills only the first seven parameters; the remaining three must stay zero.
    EXPECT_EQ(form.CardParams()[7] + form.CardParams()[8] + form.CardParams()[9], 0);
}

TEST_F(CardInitTest, TicksRunWhileTheInformationMessageIsOpenAndDuringDoEvents) {
    card.memory[1017] = 128;
    int ticksDuringDoEvents = 0;
    platform.duringDoEvents = [&] {
        // The transmitter has been started before events are pumped, so a tick here finds a card
        // and runs in full.
        tick();
        ++ticksDuringDoEvents;
    };
    std::vector<std::string> namesDuringBox;
    platform.whileBoxOpen = [&](const ShownBox&) {
        // Only calls made from here on belong to the ticks inside the box.
        const std::size_t before = card.calls.size();
        tick();
        tick();
        namesDuringBox = card.functionNames(before);
    };
    event(&Tolva6Form::DMXInit_Click);
    EXPECT_EQ(ticksDuringDoEvents, 1);
    // A tick stops the transmitter, writes the six patched channels and starts it again: 8 calls,
    // so 16 for two ticks.
    const std::vector<std::string> oneTick = {"vbDMXStop", "vbWByte", "vbWByte", "vbWByte",
                                              "vbWByte",   "vbWByte", "vbWByte", "vbDMXStart"};
    std::vector<std::string> twoTicks = oneTick;
    twoTicks.insert(twoTicks.end(), oneTick.begin(), oneTick.end());
    EXPECT_EQ(namesDuringBox, twoTicks);
    EXPECT_TRUE(controls.timerEnabled);
}

TEST_F(CardInitTest, NoCardShowsOneQuestionAndDisablesStartAndStop) {
    card.base = 0;
    controls.timerEnabled = true;
    // Set beforehand so that the checks below can tell a mark left alone from one that was
    // cleared.
    controls.checked[MenuItem::DMXSTART] = true;
    load();
    // Both probes answer 0 and the handler returns before the loader, which would have probed a
    // third time.
    EXPECT_EQ(card.functionNames(), (std::vector<std::string>{"vbCardAdr", "vbCardAdr"}));
    ASSERT_EQ(platform.boxes.size(), 1u);
    EXPECT_EQ(platform.boxes[0].text, texts::kNoCardMessage);
    EXPECT_EQ(platform.boxes[0].style, MessageStyle::Question);
    EXPECT_EQ(platform.boxes[0].title, "KVT DMX-512 PC-Karte");
    EXPECT_FALSE(controls.enabled[MenuItem::DMXSTART]);
    EXPECT_FALSE(controls.enabled[MenuItem::DMXSTOP]);
    EXPECT_TRUE(controls.checked[MenuItem::DMXSTART]);  // check marks left as they were
    EXPECT_FALSE(controls.timerEnabled);
    EXPECT_EQ(controls.caption, texts::kLoadCaption);
    // Without a card nothing else reaches the library in this run.
    event(&Tolva6Form::DMXSTART_Click);
    // This one only shows a message, and the start above returns at its card check, so the count
    // stays at 2.
    event(&Tolva6Form::AboutCard_Click);
    EXPECT_EQ(card.calls.size(), 2u);
}

TEST_F(CardInitTest, SecondProbeDecides) {
    for (auto [first, second, cardFound] : {std::tuple{256, 0, false}, std::tuple{0, 320, true}}) {
        Desk desk;
        // The base equals the second answer, so the loader's own probe, after the script has run
        // out, agrees with it.
        desk.card.base = second;
        desk.card.probeScript = {first, second};
        desk.event(&Tolva6Form::DMXInit_Click);
        EXPECT_EQ(desk.controls.enabled[MenuItem::DMXSTART], cardFound) << first << "," << second;
        // Either way one box appears: the question without a card, the information message with
        // one.
        EXPECT_EQ(desk.platform.boxes.size(), 1u);
    }
}

TEST_F(CardInitTest, ProbeBetween1And255EndsSilently) {
    // -256 takes the same path: the handler tests for exactly 0 first and then for anything up to
    // 255.
    for (int result : {1, 255, -256}) {
        Desk desk;
        desk.card.base = result;
        // Start is disabled beforehand to show that this path does not enable it.
        desk.controls.enabled[MenuItem::DMXSTART] = false;
        desk.controls.timerEnabled = true;
        desk.event(&Tolva6Form::DMXInit_Click);
        EXPECT_EQ(desk.card.calls.size(), 2u) << result;
        EXPECT_TRUE(desk.platform.boxes.empty());
        EXPECT_FALSE(desk.controls.enabled[MenuItem::DMXSTART]);
        EXPECT_FALSE(desk.controls.timerEnabled);
        EXPECT_EQ(desk.form.values().CardAddress, result);
    }
}

TEST_F(CardInitTest, CardGoneAtTheProbeOfALoadEndsTheRunWithoutFurtherCalls) {
    // The probe inside the first load (third probe) or inside the second load (fourth).
    for (std::size_t goneAt : {3u, 4u}) {
        Desk desk;
        // Only type code 1 leads to the second load, and so to a fourth probe.
        desk.card.memory[1017] = 1;
        desk.card.probeScript = {256, 256, goneAt == 3 ? 0 : 256, 0};
        desk.load();
        const auto names = desk.card.functionNames();
        const auto probes = std::count(names.begin(), names.end(), "vbCardAdr");
        EXPECT_EQ(probes, static_cast<long>(goneAt));
        EXPECT_EQ(names.back(), "vbCardAdr");
        for (const auto& call : desk.card.calls) {
            // vbCardAdr is exempt because its argument is always 0; the other functions take the
            // base port first.
            if (call.function != "vbCardAdr") {
                EXPECT_GE(call.args[0], 256) << call.function;
            }
        }
        // Gone at the third probe, the timer was never started; gone at the fourth, the first
        // start had enabled it and the handler has to switch it off again.
        EXPECT_FALSE(desk.controls.timerEnabled) << goneAt;
        EXPECT_TRUE(desk.platform.boxes.empty());
        EXPECT_EQ(desk.controls.caption, texts::kLoadCaption);
        // The patch fill still follows, and a later tick only beeps.
        EXPECT_EQ(desk.form.values().Patch, (Patch{1, 2, 3, 4, 5, 6}));
    }
}

TEST_F(CardInitTest, RunningTwiceLeavesTheSameStateAsOnce) {
    card.memory[1017] = 1;
    load();
    moveFader(0, 100);
    tick();
    // A fader at 100 gives level 100, which DmxValue turns into 255 (100 * 2.55 + 0.5, rounded
    // down); patch 1 puts it at address 1024.
    ASSERT_EQ(card.memory[1024], 255);
    const auto boxes = platform.boxes;
    event(&Tolva6Form::DMXInit_Click);
    // The second run clears the card's channel slots but leaves the form's levels alone, so a
    // later tick would send 255 again.
    EXPECT_EQ(card.memory[1024], 0);
    ASSERT_EQ(platform.boxes.size(), 2u);
    EXPECT_EQ(platform.boxes[1].text, boxes[0].text);
    EXPECT_EQ(platform.boxes[1].title, boxes[0].title);
    EXPECT_EQ(controls.caption, "K40B KVT Profi-Karte als Demo-Lichtsteuerpult mit Patching");
    EXPECT_EQ(form.values().Patch, (Patch{1, 2, 3, 4, 5, 6}));  // the menu run keeps the patch
}

TEST_F(CardInitTest, OnlyTheDocumentedAddressesAreWritten) {
    card.memory[1017] = 128;
    load();
    // The ranges are the 40 image bytes from 0, the 7 parameters from 1008 and the 512 channel
    // slots from 1024.
    for (int address : card.writtenAddresses()) {
        EXPECT_TRUE(address < 40 || (address >= 1008 && address <= 1014) ||
                    (address >= 1024 && address <= 1535))
            << address;
    }
}

}  // namespace
}  // namespace tolva6::testing
