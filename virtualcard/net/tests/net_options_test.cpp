// SPDX-License-Identifier: Apache-2.0
// The network options of `kvtcard run`, and the outputs made from them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "kvtcard/net/net_outputs.h"

namespace kvt::net {
namespace {

struct OptionCase {
    const char* flag;
    const char* value;
    bool valid;
};

class NetOptionValues : public ::testing::TestWithParam<OptionCase> {};

TEST_P(NetOptionValues, AcceptOnlyTheirRange) {
    NetOutputOptions options;
    const auto& c = GetParam();
    if (c.valid)
        EXPECT_NO_THROW(takeNetOption(c.flag, c.value, options));
    else
        EXPECT_THROW(takeNetOption(c.flag, c.value, options), std::invalid_argument);
}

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
                   "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false}));

TEST(NetOptions, OptionsThatNeedOrExcludeEachOther) {
    const auto check = [](std::vector<std::pair<const char*, const char*>> flags, bool broadcast) {
        NetOutputOptions options;
        for (const auto& [flag, value] : flags) takeNetOption(flag, value, options);
        if (broadcast) takeNetSwitch("--artnet-broadcast", options);
        checkNetOptions(options);
    };
    EXPECT_NO_THROW(check({{"--artnet", "1"}}, true));
    EXPECT_NO_THROW(check({{"--artnet", "1"}, {"--artnet-to", "node"}}, false));
    EXPECT_THROW(check({{"--artnet", "1"}, {"--artnet-to", "node"}}, true), std::invalid_argument);
    EXPECT_THROW(check({{"--sacn", "1"}}, true), std::invalid_argument);
    EXPECT_THROW(check({{"--sacn-to", "node"}}, false), std::invalid_argument);
}

TEST(NetOptions, TwiceIsAnError) {
    NetOutputOptions options;
    takeNetOption("--sacn", "1", options);
    EXPECT_THROW(takeNetOption("--sacn", "2", options), std::invalid_argument);
    EXPECT_EQ(options.sacnUniverse, 1);
}

TEST(NetOutputs, TargetWithoutUniverseIsRefused) {
    NetOutputOptions sacn;
    sacn.sacnTo = "127.0.0.1";
    EXPECT_THROW(makeNetOutputs(sacn, {}), std::invalid_argument);
    NetOutputOptions artnet;
    artnet.artnetTo = "127.0.0.1";
    EXPECT_THROW(makeNetOutputs(artnet, {}), std::invalid_argument);
}

TEST(NetOutputs, MadeInOrderWithTheirTargetsAndACidKeptForTheCard) {
    char pattern[] = "/tmp/kvtcard-state-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    ::setenv("XDG_STATE_HOME", pattern, 1);
    NetOutputOptions options;
    takeNetOption("--artnet", "5", options);
    takeNetOption("--artnet-to", "127.0.0.1", options);
    takeNetOption("--sacn", "3", options);
    takeNetOption("--sacn-to", "127.0.0.1", options);
    std::vector<std::string> log;
    const auto outputs =
        makeNetOutputs(options, {.base = 0x120}, [&](const std::string& l) { log.push_back(l); });
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[0]->protocol(), "sACN");
    EXPECT_EQ(outputs[0]->target(), "127.0.0.1:5568 (Unicast), Universum 3");
    EXPECT_EQ(outputs[0]->status().state, OutputState::Stopped);
    EXPECT_EQ(outputs[1]->protocol(), "Art-Net");
    EXPECT_EQ(outputs[1]->target(), "127.0.0.1:6454, Port-Adresse 5");
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(pattern) / "kvtcard/cid-0x120"));
    EXPECT_TRUE(log.empty());
    ::unsetenv("XDG_STATE_HOME");
    std::filesystem::remove_all(pattern);
}

}  // namespace
}  // namespace kvt::net
