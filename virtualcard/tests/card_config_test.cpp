// SPDX-License-Identifier: Apache-2.0
// BASE.conf read as systemd reads the environment file, so that the Windows card, which reads
// it itself, takes the same options from the same file as the Linux units.
#include "card_config.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kvt {
namespace {

// One file text and what parsing it must give. A nullopt in options demands a failed parse, while
// an empty vector demands a successful one that yields no options, so the two are not
// interchangeable. The name becomes part of the test's own name, which googletest limits to
// letters, digits and underscores and wants unique within the table.
struct ConfigCase {
    const char* name;
    const char* text;
    std::optional<std::vector<std::string>> options;  // nullopt: refused
};

// KVTCARD_SACN_NAME turns into two more options at the end, its blanks kept inside one string, but
// only where --sacn is present and --sacn-name is not: "Pult links" gives way to the "Rechts" of
// the options line. When adding UTF-8 bytes, mind that a \x escape swallows every hex digit after
// it; "\xbchne" ends at the h.
const ConfigCase kConfigCases[] = {
    {"Empty", "", std::vector<std::string>{}},
    {"CommentsAndBlankLines", "# sACN\n; old style\n\n   \n", std::vector<std::string>{}},
    {"OptionsSplitAtBlanks", "KVTCARD_OPTIONS=--sacn 1  --sacn-to\t10.0.0.50\n",
     std::vector<std::string>{"--sacn", "1", "--sacn-to", "10.0.0.50"}},
    {"WindowsLineEnds", "KVTCARD_OPTIONS=--artnet 0\r\n",
     std::vector<std::string>{"--artnet", "0"}},
    {"QuotesOffTheWholeValue", "KVTCARD_OPTIONS=\"--sacn 2 --artnet 0\"",
     std::vector<std::string>{"--sacn", "2", "--artnet", "0"}},
    // No shell: what a shell would expand stays as it is, for run's options to refuse.
    {"NoShell", "KVTCARD_OPTIONS=--sacn $(id) ;rm *",
     std::vector<std::string>{"--sacn", "$(id)", ";rm", "*"}},
    {"LastLineCounts", "KVTCARD_OPTIONS=--sacn 1\nKVTCARD_OPTIONS=--artnet 3\n",
     std::vector<std::string>{"--artnet", "3"}},
    {"OtherNamesLeftAlone", "LANG=de_DE.UTF-8\nKVTCARD_OPTIONS=--sacn 1",
     std::vector<std::string>{"--sacn", "1"}},
    {"SourceNameWhole",
     "KVTCARD_SACN_NAME=\"Pult links \xe2\x80\x93 B\xc3\xbchne\"\nKVTCARD_OPTIONS=--sacn 1\n",
     std::vector<std::string>{"--sacn", "1", "--sacn-name",
                              "Pult links \xe2\x80\x93 B\xc3\xbchne"}},
    {"SourceNameOnlyForSacn", "KVTCARD_SACN_NAME=Pult\nKVTCARD_OPTIONS=--artnet 0\n",
     std::vector<std::string>{"--artnet", "0"}},
    {"SourceNameOptionFirst",
     "KVTCARD_SACN_NAME=Pult links\nKVTCARD_OPTIONS=--sacn 1 --sacn-name Rechts\n",
     std::vector<std::string>{"--sacn", "1", "--sacn-name", "Rechts"}},
    {"LineWithoutEquals", "KVTCARD_OPTIONS=--sacn 1\n--artnet 0\n", std::nullopt},
    {"BadName", "1ST=x\n", std::nullopt},
};

class CardConfig : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(CardConfig, OptionsAsSystemdWouldPassThem) {
    const auto options = parseCardConfig(GetParam().text);
    // Success and expectation are compared before either is dereferenced; going on after a
    // mismatch would read an empty optional or a failed result.
    ASSERT_EQ(options.ok(), GetParam().options.has_value()) << (options ? "" : options.error());
    if (options) {
        EXPECT_EQ(*options, *GetParam().options);
    } else {
        EXPECT_NE(options.error().find("line "), std::string::npos) << options.error();
    }
}

INSTANTIATE_TEST_SUITE_P(Files, CardConfig, ::testing::ValuesIn(kConfigCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(CardConfigError, NamesTheLine) {
    const auto options = parseCardConfig("# ok\nKVTCARD_OPTIONS=--sacn 1\noops\n");
    ASSERT_FALSE(options);
    EXPECT_EQ(options.error(), "line 3 is not NAME=value");
}

// A name written back reads as it was given, whatever it holds; one that no quoting keeps whole
// is refused rather than written wrong.
class SourceNameWritten : public ::testing::TestWithParam<const char*> {};

// Round trip: the text that withCardOptions writes goes straight into parseCardConfig, so the test
// pins the meaning of the written form and leaves its quoting style open.
TEST_P(SourceNameWritten, ReadsBackWhole) {
    const std::vector<std::string> options{"--sacn", "1"};
    const auto text = withCardOptions("", options, GetParam());
    ASSERT_TRUE(text) << text.error();
    const auto read = parseCardConfig(*text);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, (std::vector<std::string>{"--sacn", "1", "--sacn-name", GetParam()})) << *text;
}

INSTANTIATE_TEST_SUITE_P(Names, SourceNameWritten,
                         ::testing::Values("Pult", "Pult links", " vorne", "'zitiert'",
                                           "\"doppelt\"", "a\\b $HOME `x`", "Rock 'n' Roll"));

// The samples above hold either a single quote or a backslash, never both; this name has both at
// once.
TEST(CardConfigWritten, NameNoQuotingKeepsIsRefused) {
    const std::vector<std::string> options{"--sacn", "1"};
    EXPECT_FALSE(withCardOptions("", options, "it's a \\ name"));
}

// Joined by a blank, these two read '--sacn 1', which looks like one quoted value whose outer
// quotes a reader would take off. The empty name must add no --sacn-name, or the result would be
// longer than the options given.
TEST(CardConfigWritten, OptionsThatLookQuotedKeepTheirQuotes) {
    const std::vector<std::string> options{"'--sacn", "1'"};
    const auto text = withCardOptions("", options, "");
    ASSERT_TRUE(text);
    EXPECT_EQ(*parseCardConfig(*text), options) << *text;
}

}  // namespace
}  // namespace kvt
