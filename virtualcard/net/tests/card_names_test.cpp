// SPDX-License-Identifier: Apache-2.0
// The card's names: the source name keeps its ")" however long the host name is.
#include "kvtcard/net/card_names.h"

#include <gtest/gtest.h>

#include <string>

namespace kvt::net {
namespace {

struct NameCase {
    const char* name;
    std::string host;
    std::string expected;
};

class CardLongName : public ::testing::TestWithParam<NameCase> {};

TEST_P(CardLongName, FitsSixtyThreeBytesWithItsClosingParenthesis) {
    const std::string name = cardLongName(0x100, GetParam().host);
    EXPECT_EQ(name, GetParam().expected);
    EXPECT_LE(name.size(), 63u);
}

// "KVT-Karte 0x100 (" is 17 bytes, so 45 bytes of host name fit before the ")".
INSTANTIATE_TEST_SUITE_P(
    Cases, CardLongName,
    ::testing::Values(NameCase{"short", "pult", "KVT-Karte 0x100 (pult)"},
                      NameCase{"none", "", "KVT-Karte 0x100"},
                      NameCase{"exactlyFits", std::string(45, 'h'),
                               "KVT-Karte 0x100 (" + std::string(45, 'h') + ")"},
                      NameCase{"sixtyFourCharacters", std::string(64, 'h'),
                               "KVT-Karte 0x100 (" + std::string(45, 'h') + ")"},
                      // 44 ASCII bytes and a two-byte "ü" would need 46 bytes: the ü goes.
                      NameCase{"umlautAtTheCut", std::string(44, 'h') + "ü",
                               "KVT-Karte 0x100 (" + std::string(44, 'h') + ")"}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(CardShortName, FitsArtNetsShortName) {
    EXPECT_EQ(cardShortName(0x160), "KVT-Karte 0x160");
    EXPECT_LE(cardShortName(0x160).size(), 17u);
}

}  // namespace
}  // namespace kvt::net
