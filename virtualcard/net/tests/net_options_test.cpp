// SPDX-License-Identifier: Apache-2.0
// The network options of `kvtcard run`, and the outputs made from them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <mutex>

#include "kvtcard/net/net_outputs.h"

namespace kvt::net {
namespace {

// Tests how network flags become a NetOutputOptions and which outputs are built from it. A table
// of flag, value and verdict drives takeNetOption on fresh options, so those cases share nothing.
// The tests after it put several flags into one options object, because repeats and clashes only
// show there; takeNetOption refuses repeats, checkNetOptions refuses bad combinations. The last
// two tests pass options to makeNetOutputs, first to see its refusals and then to build a pair of
// outputs.
struct OptionCase {
    const char* flag;
    const char* value;
    bool valid;
};

class NetOptionValues : public ::testing::TestWithParam<OptionCase> {};

// Each case starts from empty options, so a refusal comes from the value alone. That is why
// --sacn-priority 0 passes here without --sacn: what a flag needs beside it is left to
// checkNetOptions.
TEST_P(NetOptionValues, AcceptOnlyTheirRange) {
    NetOutputOptions options;
    const auto& c = GetParam();
    const auto taken = takeNetOption(c.flag, c.value, options);
    EXPECT_EQ(taken.ok(), c.valid) << c.flag << " " << c.value;
    // A refusal names the option it refuses.
    if (!taken) {
        EXPECT_NE(taken.error().find(c.flag), std::string::npos) << taken.error();
    }
}

// Ranges are tested at both edges: 63999 passes and 64000 fails for sACN, 32767 (0x7fff, the
// largest 15-bit number) passes and 32768 (0x8000) fails for Art-Net. Values such as 1x and 0x
// show that the whole text has to be a number.
INSTANTIATE_TEST_SUITE_P(
    Cases, NetOptionValues,
    ::testing::Values(
        OptionCase{"--sacn", "1", true}, OptionCase{"--sacn", "63999", true},
        OptionCase{"--sacn", "0", false}, OptionCase{"--sacn", "64000", false},
        OptionCase{"--sacn", "1x", false}, OptionCase{"--sacn", "", false},
        OptionCase{"--sacn", "-1", false}, OptionCase{"--artnet", "0", true},
        OptionCase{"--artnet", "32767", true}, OptionCase{"--artnet", "0x7fff", true},
        OptionCase{"--artnet", "0x", false}, OptionCase{"--artnet", "0x8000", false},
        OptionCase{"--artnet", "32768", false}, OptionCase{"--ola", "0", true},
        OptionCase{"--ola", "99999999999", false}, OptionCase{"--sacn-to", "", false},
        OptionCase{"--artnet-to", "node1", true},
        OptionCase{"--sacn-to", "node-1.stage_left.local", true},
        OptionCase{"--sacn-to", "10.0.0.50", true},
        OptionCase{"--sacn-to", "255.255.255.255", true}, OptionCase{"--sacn-to", "0.0.0.0", false},
        OptionCase{"--sacn-to", "0", false}, OptionCase{"--sacn-to", "10.0.0", false},
        OptionCase{"--sacn-to", "10.0.0.256", false}, OptionCase{"--artnet-to", "node 1", false},
        OptionCase{"--artnet-to", "node..1", false}, OptionCase{"--artnet-to", "-x;rm", false},
        OptionCase{"--artnet-to",
                   "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
        // A multicast address names a group, not a node.
        OptionCase{"--sacn-to", "224.0.0.1", false}, OptionCase{"--sacn-to", "239.255.0.1", false},
        OptionCase{"--artnet-to", "239.1.2.3", false},
        OptionCase{"--sacn-to", "223.255.255.255", true},
        OptionCase{"--sacn-to", "240.0.0.1", true},
        // Labels neither begin nor end with '-'; a name meant whole may end in a dot.
        OptionCase{"--sacn-to", "-x.lan", false}, OptionCase{"--sacn-to", "x-.lan", false},
        OptionCase{"--sacn-to", "x.-lan", false}, OptionCase{"--sacn-to", "node-", false},
        OptionCase{"--sacn-to", "a-b.lan.", true}, OptionCase{"--sacn-to", ".lan", false},
        OptionCase{"--sacn-priority", "0", true}, OptionCase{"--sacn-priority", "200", true},
        OptionCase{"--sacn-priority", "201", false}, OptionCase{"--sacn-priority", "", false},
        OptionCase{"--sacn-name", "Pult links", true},
        OptionCase{"--sacn-name", "B\xc3\xbchne \xe2\x80\x93 rechts", true},
        OptionCase{"--sacn-name", "", false}, OptionCase{"--sacn-name", "a\tb", false},
        OptionCase{"--sacn-name", "B\xfchne", false},      // Latin-1, not UTF-8
        OptionCase{"--sacn-name", "\xc0\xaf", false},      // an overlong '/'
        OptionCase{"--sacn-name", "\xed\xa0\x80", false},  // a surrogate
        OptionCase{"--on-stop", "release", true}, OptionCase{"--on-stop", "hold", true},
        OptionCase{"--on-stop", "Hold", false}, OptionCase{"--on-stop", "", false}));

TEST(NetOptions, OptionsThatNeedOrExcludeEachOther) {
    // Every value has to be accepted by itself first, so a false result can only come from
    // checkNetOptions and never from a badly written case.
    const auto check = [](std::vector<std::pair<const char*, const char*>> flags, bool broadcast) {
        NetOutputOptions options;
        for (const auto& [flag, value] : flags) EXPECT_TRUE(takeNetOption(flag, value, options));
        // The switch has no value and takes its own function. It has to be accepted even after
        // --artnet-to; the clash between them is reported later, by checkNetOptions.
        if (broadcast) {
            EXPECT_TRUE(takeNetSwitch("--artnet-broadcast", options));
        }
        return checkNetOptions(options).ok();
    };
    EXPECT_TRUE(check({{"--artnet", "1"}}, true));
    EXPECT_TRUE(check({{"--artnet", "1"}, {"--artnet-to", "node"}}, false));
    EXPECT_FALSE(check({{"--artnet", "1"}, {"--artnet-to", "node"}}, true));
    // A universe of the other protocol does not satisfy the switch: it needs --artnet, just as the
    // three sACN flags below need --sacn.
    EXPECT_FALSE(check({{"--sacn", "1"}}, true));
    EXPECT_FALSE(check({{"--sacn-to", "node"}}, false));
    EXPECT_FALSE(check({{"--sacn-priority", "10"}}, false));
    EXPECT_FALSE(check({{"--sacn-name", "Pult"}}, false));
    EXPECT_FALSE(check({{"--artnet", "1"}, {"--artnet-to", "a"}, {"--artnet-to", "b"}}, true));
}

TEST(NetOptions, TwiceIsAnError) {
    NetOutputOptions options;
    ASSERT_TRUE(takeNetOption("--sacn", "1", options));
    EXPECT_EQ(takeNetOption("--sacn", "2", options).error(), "--sacn is given twice");
    // The refused second value must not overwrite the first.
    EXPECT_EQ(options.sacnUniverse, 1);
    // The same value twice is refused as well, so the repetition counts and not a contradiction
    // between values.
    ASSERT_TRUE(takeNetOption("--sacn-priority", "150", options));
    EXPECT_FALSE(takeNetOption("--sacn-priority", "150", options));
}

TEST(NetOptions, TargetsMayBeGivenOnceEach) {
    NetOutputOptions options;
    for (const char* to : {"10.0.0.1", "node1", "10.0.0.2"})
        ASSERT_TRUE(takeNetOption("--sacn-to", to, options));
    // The targets keep the order in which they were given; the target texts of the outputs list
    // them in the same order.
    EXPECT_EQ(options.sacnTo, (std::vector<std::string>{"10.0.0.1", "node1", "10.0.0.2"}));
    EXPECT_FALSE(takeNetOption("--sacn-to", "node1", options));
    ASSERT_TRUE(takeNetOption("--artnet-to", "10.0.0.1", options));
    EXPECT_FALSE(takeNetOption("--artnet-to", "10.0.0.1", options));
}

TEST(NetOutputs, TargetWithoutUniverseIsRefused) {
    // The field is set directly, past takeNetOption and checkNetOptions, so makeNetOutputs has to
    // find the missing universe itself.
    NetOutputOptions sacn;
    sacn.sacnTo = {"127.0.0.1"};
    EXPECT_EQ(makeNetOutputs(sacn, {}).error(), "--sacn-to needs --sacn UNIVERSE");
    NetOutputOptions artnet;
    artnet.artnetTo = {"127.0.0.1"};
    EXPECT_EQ(makeNetOutputs(artnet, {}).error(), "--artnet-to needs --artnet UNIVERSE");
}

TEST(NetOutputs, MadeInOrderWithTheirTargetsAndACidKeptForTheCard) {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array;
    // from then on it holds the folder's path.
    char pattern[] = "/tmp/kvtcard-state-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    ::setenv("XDG_STATE_HOME", pattern, 1);
    NetOutputOptions options;
    // Art-Net is given before sACN here, yet outputs[0] below is the sACN one: the order of the
    // outputs does not follow the order of the flags.
    for (const auto& [flag, value] : {std::pair{"--artnet", "5"},
                                      {"--artnet-to", "127.0.0.1"},
                                      {"--artnet-to", "127.0.0.2"},
                                      {"--sacn", "3"},
                                      {"--sacn-to", "127.0.0.1"},
                                      {"--sacn-to", "node1.invalid"}})
        ASSERT_TRUE(takeNetOption(flag, value, options));
    // The name's look-up logs from a thread of its own.
    std::mutex logMutex;
    // Declared before the outputs, as is its mutex, and so destroyed after them; the log callback
    // refers to both.
    std::vector<std::string> log;
    auto made = makeNetOutputs(options, {.base = 0x120}, [&](const std::string& l) {
        std::lock_guard lock(logMutex);
        log.push_back(l);
    });
    ASSERT_TRUE(made) << made.error();
    const auto outputs = std::move(made).value();
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[0]->protocol(), "sACN");
    EXPECT_EQ(outputs[0]->target(),
              "127.0.0.1:5568 (Unicast); node1.invalid:5568 (Unicast), Universum 3");
    // Nothing sent yet; the look-up of node1.invalid may have failed already.
    EXPECT_NE(outputs[0]->status().state, OutputState::Sending);
    EXPECT_EQ(outputs[1]->protocol(), "Art-Net");
    EXPECT_EQ(outputs[1]->target(), "127.0.0.1:6454; 127.0.0.2:6454, Port-Adresse 5");
    // The file is named after the base 0x120 passed above and lies below XDG_STATE_HOME, so that
    // variable has to be set before makeNetOutputs runs.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(pattern) / "kvtcard/cid-0x120"));
    // The name being looked up is said, nothing else.
    std::lock_guard lock(logMutex);
    // An empty log passes too, since the look-up may not have reported yet.
    for (const auto& line : log) EXPECT_NE(line.find("node1.invalid"), std::string::npos) << line;
    ::unsetenv("XDG_STATE_HOME");
    std::filesystem::remove_all(pattern);
}

}  // namespace
}  // namespace kvt::net
