// SPDX-License-Identifier: Apache-2.0
// The notification icon's tooltip: the card's state in the monitor's words, cut to what Windows
// shows without breaking a character.
#include "card_summary.h"

#include <gtest/gtest.h>

namespace kvt {
namespace {

TEST(CardSummary, StateAndEachOutput) {
    CardSnapshot card;
    card.base = 0x120;
    card.running = true;
    card.outputs = {{"sACN", "10.0.0.50:5568, Universum 1", {OutputState::Sending, ""}, ""},
                    {"Art-Net", "Broadcast", {OutputState::Error, "Netz nicht erreichbar"}, ""}};
    EXPECT_EQ(cardSummary(card),
              "Virtuelle Karte 0x120: eingesteckt, Ausgabe läuft\n"
              "sACN 10.0.0.50:5568, Universum 1: sendet\n"
              "Art-Net Broadcast: Fehler: Netz nicht erreichbar");
}

TEST(CardSummary, StoppedWithoutOutputs) {
    CardSnapshot card;
    card.base = 0x100;
    EXPECT_EQ(cardSummary(card),
              "Virtuelle Karte 0x100: eingesteckt, Ausgabe gestoppt\nkeine Netzausgänge");
}

struct CutCase {
    const char* text;
    std::size_t max;
    const char* cut;
};

class TooltipCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(TooltipCut, FitsAndKeepsCharactersWhole) {
    EXPECT_EQ(cutForTooltip(GetParam().text, GetParam().max), GetParam().cut);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TooltipCut,
    ::testing::Values(CutCase{"läuft", 5, "läuft"},  // five characters, six bytes: fits
                      CutCase{"abcdef", 5, "abcd…"},
                      CutCase{"aäääää", 3, "aä…"},          // never half an ä
                      CutCase{"a\U0001F600bc", 3, "a…"}));  // an emoji is two UTF-16 units

}  // namespace
}  // namespace kvt
