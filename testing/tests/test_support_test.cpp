// SPDX-License-Identifier: Apache-2.0
// The shared test support itself: what a child process gets and gives back, and when a card
// counts as plugged in.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>

#include "kvt/testing/child_process.h"
#include "kvt/testing/eventually.h"
#include "kvt/testing/plugged_card.h"

namespace kvt::testing {
namespace {

using namespace std::chrono_literals;

// Runs real child processes, sh and sleep for the process helpers and kvtcard for the card, and
// checks the exit codes and captured output that come back. A normal exit gives its own value,
// such as 3 here, and death by a signal gives the negated signal number. The card tests use
// separate bases, 0x120 and 0x140, so neither meets the other's card.
TEST(ChildProcess, KeepsStdoutStderrAndExitCodeApart) {
    const Finished f = runToEnd({"sh", {"-c", "echo out; echo err >&2; exit 3"}, {}});
    EXPECT_EQ(f.exitCode, 3);
    EXPECT_EQ(f.out, "out\n");
    EXPECT_EQ(f.err, "err\n");
}

TEST(ChildProcess, EnvironmentIsOursWithTheCommandsOnTop) {
    ::setenv("KVT_SUPPORT_KEPT", "kept", 1);
    ::setenv("KVT_SUPPORT_REPLACED", "old", 1);
    // spawn drops an inherited entry whose name, up to and including the '=', matches one of the
    // command's, then appends the command's own.
    const Finished f =
        runToEnd({"sh",
                  {"-c", "echo \"$KVT_SUPPORT_KEPT $KVT_SUPPORT_REPLACED $KVT_SUPPORT_NEW\""},
                  {"KVT_SUPPORT_REPLACED=new", "KVT_SUPPORT_NEW=added"}});
    EXPECT_EQ(f.out, "kept new added\n");
    EXPECT_STREQ(::getenv("KVT_SUPPORT_REPLACED"), "old") << "ours stays as it was";
}

TEST(ChildProcess, OneThatOutlivesItsLimitIsKilled) {
    const auto start = std::chrono::steady_clock::now();
    const Finished f = runToEnd({"sleep", {"30"}, {}}, 100ms);
    EXPECT_EQ(f.exitCode, -SIGKILL);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST(ChildProcess, AProgramThatIsNotThereExitsWith127) {
    // The fork succeeds and only the exec fails, so the 127 comes from the child's own _exit.
    EXPECT_EQ(runToEnd("/nonexistent/kvt-no-such-program", {}).exitCode, 127);
}

TEST(ChildProcess, BackgroundStopsWithTheSignalsExitCode) {
    Background child("sleep", {"30"});
    int code = 0;
    EXPECT_FALSE(child.ended(&code));
    EXPECT_EQ(child.waitExit(20ms), std::nullopt);
    EXPECT_EQ(child.stop(SIGTERM), -SIGTERM);
    // The status is kept once the child is reaped, so asking again after stop() gives the same
    // code.
    EXPECT_TRUE(child.ended(&code));
    EXPECT_EQ(code, -SIGTERM);
}

TEST(ChildProcess, RunInChildLeavesThisProcessAlone) {
    ::unsetenv("KVT_SUPPORT_CHILD");
    const Finished f = runInChild([] {
        ::setenv("KVT_SUPPORT_CHILD", "set", 1);
        std::printf("in the copy\n");
        // The child ends through _exit, which does not flush stdio, so text still buffered would
        // be lost.
        std::fflush(stdout);
        return 7;
    });
    EXPECT_EQ(f.exitCode, 7);
    EXPECT_EQ(f.out, "in the copy\n");
    EXPECT_EQ(::getenv("KVT_SUPPORT_CHILD"), nullptr);
}

TEST(Eventually, TrueAsSoonAsTheConditionHoldsFalseAfterTheLimit) {
    int looks = 0;
    EXPECT_TRUE(eventually([&] { return ++looks == 3; }));
    // Two false looks and then a true one: the polling stops there without a further call.
    EXPECT_EQ(looks, 3);
    EXPECT_FALSE(eventually([] { return false; }, 20ms));
}

TEST(PluggedCard, ReadyMeansItsOwnCardAnswers) {
    PluggedCard card("0x120");
    ASSERT_TRUE(card.plugged()) << card.log();
    EXPECT_NE(card.status().find("0x120"), std::string::npos) << card.status();
    card.poke(1024, {42});
    EXPECT_EQ(card.peek(1024), "42");
}

TEST(PluggedCard, ABaseTakenByAnotherCardIsNotReady) {
    PluggedCard first("0x140");
    ASSERT_TRUE(first.plugged()) << first.log();
    PluggedCard second("0x140");
    // Asking for status at 0x140 would succeed here, which is why plugged() goes by the second
    // process's own output.
    EXPECT_FALSE(second.plugged()) << "the other card answers at the base, but it is not ours";
    EXPECT_NE(second.log().find("already plugged in"), std::string::npos) << second.log();
    EXPECT_FALSE(first.status().empty());
}

}  // namespace
}  // namespace kvt::testing
