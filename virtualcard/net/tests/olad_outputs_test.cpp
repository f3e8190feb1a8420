// SPDX-License-Identifier: Apache-2.0
// The real outputs against a real olad, sealed in this test's own network namespace: every
// datagram goes to 127.0.0.1.
#include <gtest/gtest.h>

#include <functional>

#include "frame_feeder.h"
#include "kvt/testing/eventually.h"
#include "kvt/testing/needs_root.h"
#include "kvtcard/net/net_outputs.h"
#include "olad_receiver.h"
#include "private_network.h"

namespace kvt::net {
namespace {

using kvt::testing::eventually;
using testing::FrameFeeder;
using testing::OladReceiver;

// Sends DMX frames through the sACN, Art-Net and OLA outputs and reads the slot values back from a
// running olad. The process enters its private network before anything else; then each test gets a
// new state folder and a newly started olad, builds outputs from flags and lets a FrameFeeder
// drive them. One parameterised test repeats the same steps for each protocol, and the last test
// stops and restarts olad while an output is in use.
class OladOutputsTest : public ::testing::Test {
  protected:
    // Runs once for each suite on this fixture, OladReceives and OladOutputsTest. The static local
    // makes the process enter the network only the first time and keeps the answer for both.
    static void SetUpTestSuite() {
        // First thing in the process, before any thread exists.
        static const std::string error = testing::enterPrivateNetwork();
        networkError() = error;
    }
    void SetUp() override {
        // Has to come before the check of networkError(): without root the missing network would
        // count as a failure instead of a skip.
        KVT_SKIP_UNLESS_ROOT(
            "the test makes a network namespace of its own and runs olad as the "
            "olad user");
        ASSERT_EQ(networkError(), "") << "cannot seal the test's network";
        char pattern[] = "/tmp/kvtcard-state-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        state_ = pattern;
        ::setenv("XDG_STATE_HOME", pattern, 1);
        const std::string error = olad.start({});
        ASSERT_EQ(error, "") << "cannot start olad";
    }
    // Also runs after a skipped SetUp; state_ is then empty and nothing is removed.
    void TearDown() override { std::filesystem::remove_all(state_); }

    static std::vector<std::unique_ptr<DmxOutput>> outputs(
        const std::vector<std::pair<const char*, const char*>>& flags) {
        NetOutputOptions options;
        for (const auto& [flag, value] : flags) EXPECT_TRUE(takeNetOption(flag, value, options));
        auto made = makeNetOutputs(options, {.base = 0x100});
        EXPECT_TRUE(made) << (made ? "" : made.error());
        return made ? std::move(made).value() : std::vector<std::unique_ptr<DmxOutput>>{};
    }
    // The pointers own nothing. The tests declare the owning vector before the feeder, so the
    // feeder is destroyed first and never holds a dead output.
    static std::vector<DmxOutput*> raw(const std::vector<std::unique_ptr<DmxOutput>>& all) {
        std::vector<DmxOutput*> r;
        for (const auto& o : all) r.push_back(o.get());
        return r;
    }
    static std::string& networkError() {
        static std::string e;
        return e;
    }

    // One per test; its destructor stops olad after TearDown.
    OladReceiver olad;
    std::filesystem::path state_;
};

struct ProtocolCase {
    // Becomes the end of the test's name, where a hyphen is not allowed, hence ArtNet.
    const char* name;
    std::vector<std::pair<const char*, const char*>> flags;
    // Where the frames are read back in olad, which is the universe it was patched to.
    unsigned olaUniverse;
};

// WithParamInterface adds only the parameter; TestWithParam would bring in a second Test base
// beside the fixture's.
class OladReceives : public OladOutputsTest, public ::testing::WithParamInterface<ProtocolCase> {};

TEST_P(OladReceives, FramesFromTheOutput) {
    const auto all = outputs(GetParam().flags);
    FrameFeeder feeder(raw(all));
    // Set before start(), so the first frame already carries them. Slot 512 is the last one and
    // shows that frames are not cut short.
    feeder.set(1, 10);
    feeder.set(2, 20);
    feeder.set(512, 250);
    feeder.start();
    const unsigned u = GetParam().olaUniverse;
    EXPECT_TRUE(olad.waitForChannel(u, 1, 10)) << olad.log();
    EXPECT_TRUE(olad.waitForChannel(u, 2, 20));
    EXPECT_TRUE(olad.waitForChannel(u, 512, 250)) << "all 512 slots arrive";
    feeder.set(2, 0);
    feeder.set(3, 128);
    EXPECT_TRUE(olad.waitForChannel(u, 3, 128)) << "later frames arrive too";
    EXPECT_TRUE(olad.waitForChannel(u, 2, 0));
    EXPECT_EQ(all[0]->status().state, OutputState::Sending) << all[0]->status().detail;
}

INSTANTIATE_TEST_SUITE_P(
    Protocols, OladReceives,
    ::testing::Values(
        ProtocolCase{"sACN", {{"--sacn", "1"}, {"--sacn-to", "127.0.0.1"}}, 1},
        ProtocolCase{"ArtNet", {{"--artnet", "2"}, {"--artnet-to", "127.0.0.1"}}, 2},
        // olad drops client data for a universe nothing is patched to; 1 has the E1.31 port.
        ProtocolCase{"OLA", {{"--ola", "1"}}, 1}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(OladOutputsTest, OlaOutputSaysOladIsMissingAndReconnectsWhenItComesBack) {
    // SetUp has started olad, and it has to be gone before the output is built for the error to be
    // known at start.
    olad.stop();
    const auto all = outputs({{"--ola", "1"}});
    EXPECT_EQ(all[0]->status().state, OutputState::Error) << "known at start";
    EXPECT_EQ(all[0]->status().detail, "olad läuft nicht (keine Verbindung zu 127.0.0.1:9010)");

    FrameFeeder feeder(raw(all));
    feeder.set(5, 55);
    feeder.start();
    ASSERT_EQ(olad.start({}), "");
    EXPECT_TRUE(olad.waitForChannel(1, 5, 55)) << "connects once olad is there";

    olad.stop();  // olad goes away while frames flow
    EXPECT_TRUE(eventually([&] { return all[0]->status().state == OutputState::Error; }));
    ASSERT_EQ(olad.start({}), "");
    // A value not sent before the restart, so 55 from an earlier frame cannot pass for it.
    feeder.set(5, 66);
    EXPECT_TRUE(olad.waitForChannel(1, 5, 66)) << "reconnects when olad is back";
    EXPECT_EQ(all[0]->status().state, OutputState::Sending);
}

}  // namespace
}  // namespace kvt::net
