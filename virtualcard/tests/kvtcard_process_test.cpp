// SPDX-License-Identifier: Apache-2.0
// kvtcard and the port library in separate processes, as a user runs them: cards plugged in with
// `kvtcard run`, reached through libKVTDMX32.so and read back with status and peek.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kvt/testing/child_process.h"
#include "kvt/testing/eventually.h"
#include "kvt/testing/loaded_card_library.h"
#include "kvt/testing/plugged_card.h"
#include "kvt/testing/port_trace_reader.h"
#include "kvtcard/shared_card.h"

namespace kvt {
namespace {

using namespace std::chrono_literals;
using testing::Background;
using testing::eventually;
using testing::kKvtcard;
using testing::PluggedCard;
using testing::runToEnd;

// Where the card at base is named; the directory is made if missing.
std::string namePath(Port base) {
    // With true as its second argument the path's directory is made too, so a test can put
    // something at the name before a card has run. A failure fails the test but does not end it,
    // as a function with a result cannot use ASSERT; the caller then gets an empty path.
    const auto path = cardNamePath(base, true);
    EXPECT_TRUE(path) << (path ? "" : path.error());
    return path ? *path : std::string();
}

// Gives the output of status only when it exited with 0. An empty string therefore stands for no
// card found at the base, and the tests check just for emptiness.
std::string status(const std::string& base) {
    const auto f = runToEnd(kKvtcard, {"status", "--base", base});
    return f.exitCode == 0 ? f.out : "";
}

// One copy of the library and one trace file serve the whole suite, so what the library has
// attached to carries over from test to test. That is why tests wait with probeFinds for the card
// they have just plugged in before they use its ports.
class KvtcardProcessTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        trace_ = std::make_unique<testing::PortTraceReader>(::testing::TempDir() +
                                                            "kvtcard-process-trace.txt");
        // A trace left by an earlier run would otherwise be read as this run's lines.
        std::remove(trace_->path().c_str());
        ::setenv("KVTDMX32_TRACE", trace_->path().c_str(), 1);
        ::unsetenv("KVTDMX32_HARDWARE");
        // Loaded after the environment is set, so the trace path is in place whenever the library
        // reads it. If loading throws, the macro returns from here with library_ still null and
        // the function pointers unset.
        ASSERT_NO_THROW(library_ = std::make_unique<testing::LoadedCardLibrary>(KVT_LIBRARY_PATH));
        vbCardAdr = library_->vbCardAdr;
        vbDMXStart = library_->vbDMXStart;
        vbDMXStop = library_->vbDMXStop;
        vbRByte = library_->vbRByte;
        vbWByte = library_->vbWByte;
    }

    void SetUp() override {
        // Stops each test here when the library did not load, before anything is called through a
        // null pointer.
        ASSERT_NE(library_, nullptr);
        // Drops the lines that earlier tests left in the trace.
        newTrace();
    }

    // The trace lines written since the last call.
    static std::string newTrace() { return trace_->fresh(); }

    // The library looks again for cards at most every few tens of milliseconds.
    static bool probeFinds(std::int32_t base) {
        // vbCardAdr(0) gives the base of the card it finds as a number, or 0 when there is none.
        // One call right after plugging in may still give the old answer, so it is asked again
        // until it matches or the time is up.
        return eventually([&] { return vbCardAdr(0) == base; });
    }

    static inline std::unique_ptr<testing::LoadedCardLibrary> library_;
    static inline std::unique_ptr<testing::PortTraceReader> trace_;
    static inline vbCardAdrProc vbCardAdr;
    static inline vbDMXStartProc vbDMXStart;
    static inline vbDMXStopProc vbDMXStop;
    static inline vbRByteProc vbRByte;
    static inline vbWByteProc vbWByte;
};

TEST_F(KvtcardProcessTest, ByteWrittenThroughTheLibraryIsReadByPeekInAnotherProcess) {
    PluggedCard card("0x100");
    ASSERT_TRUE(card.plugged());
    // Without this wait the writes below could go out before the library has found the card.
    ASSERT_TRUE(probeFinds(0x100));
    vbWByte(0x100, 1024, 0x12);
    vbWByte(0x100, 1025, 0xFE);
    const auto peek = runToEnd(kKvtcard, {"peek", "--base", "0x100", "0x400", "3"});
    EXPECT_EQ(peek.exitCode, 0) << peek.err;
    // 0x400 is 1024, so the three bytes are 0x12 = 18, 0xFE = 254 and address 1026, which was not
    // written and is still 0 from power-on.
    EXPECT_EQ(peek.out, "18 254 0\n");
    // And the other way: poke in another process, read through the library.
    EXPECT_EQ(runToEnd(kKvtcard, {"poke", "1030", "7", "0x80"}).exitCode, 0);
    // poke puts its values at consecutive addresses: 7 at 1030 and 0x80 = 128 at 1031. Reading the
    // second one checks the counting as well as the value. No base was given, so poke had to find
    // the card by itself.
    EXPECT_EQ(vbRByte(0x100, 1031), 128);
}

TEST_F(KvtcardProcessTest, CardsAt120And140ProbeAs288AndLeave140And160Untouched) {
    PluggedCard at120("0x120");
    PluggedCard at140("0x140");
    ASSERT_TRUE(at120.plugged() && at140.plugged());
    ASSERT_TRUE(probeFinds(288));
    // The polling in probeFinds left any number of probes in the trace. They are dropped here so
    // that the next reading holds exactly one.
    newTrace();
    EXPECT_EQ(vbCardAdr(0), 288);
    // The probe writes 0xaa to the third port of a base and reads it back. At 0x100 nothing
    // answers and the read gives 0xff, so it goes on; at 0x120 the 0xaa comes back and it ends
    // there. No line for 0x140 or 0x160 may appear, since a write there would change the other
    // card.
    EXPECT_EQ(newTrace(),
              "out 0x100 0x00\nout 0x101 0x00\nout 0x102 0xaa\nin 0x102 0xff\n"
              "out 0x120 0x00\nout 0x121 0x00\nout 0x122 0xaa\nin 0x122 0xaa\n");
    // 170 is 0xaa: the probe's own write stays in the card's memory at address 0.
    EXPECT_EQ(vbRByte(0x120, 0), 170);
}

TEST_F(KvtcardProcessTest, TakenBaseIsRefused) {
    PluggedCard first("0x160");
    ASSERT_TRUE(first.plugged());
    // 352 is 0x160 in decimal, so the same base must be recognised in either notation.
    const auto second = runToEnd(kKvtcard, {"run", "--headless", "--base", "352"});
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_NE(second.err.find("already plugged in at base 0x160"), std::string::npos) << second.err;
    EXPECT_FALSE(status("0x160").empty()) << "the first card must stay";
}

TEST_F(KvtcardProcessTest, AfterKillMinus9TheProbePassesTheBaseWithinOneSecond) {
    {
        PluggedCard card("0x100");
        ASSERT_TRUE(card.plugged());
        ASSERT_TRUE(probeFinds(0x100));
        // SIGKILL leaves the card no chance to remove its name, so the library has to notice by
        // itself that the owner is gone.
        card.process().stop(SIGKILL);
        const auto killed = std::chrono::steady_clock::now();
        while (vbCardAdr(0) == 0x100) std::this_thread::sleep_for(1ms);
        EXPECT_LT(std::chrono::steady_clock::now() - killed, 1s);
        EXPECT_EQ(vbRByte(0x100, 0), 255) << "the base must read as the empty bus";
    }
    // A new card takes over the dead one's base, fresh from power-on.
    PluggedCard again("0x100");
    ASSERT_TRUE(again.plugged()) << again.process().err();
    EXPECT_TRUE(probeFinds(0x100));
}

// Plays the pattern of a desk program: on each tick it stops the output, writes its values and
// starts the output again. The short stops must leave the card running with the last values in
// memory.
TEST_F(KvtcardProcessTest, DesksTickLeavesOutputRunningAndTheSixValuesInMemory) {
    PluggedCard card("0x100");
    ASSERT_TRUE(card.plugged());
    ASSERT_TRUE(probeFinds(0x100));
    vbDMXStart(0x100);
    for (int tick = 0; tick < 5; ++tick) {
        vbDMXStop(0x100);
        // Slot 1 + i gets 40 * i + tick. The last tick is 4, so the six slots end as 4, 44, 84,
        // 124, 164 and 204, all within a byte.
        for (int i = 0; i < 6; ++i) vbWByte(0x100, slotAddress(1 + i), 40 * i + tick);
        vbDMXStart(0x100);
        std::this_thread::sleep_for(50ms);
    }
    const std::string s = status("0x100");
    // Each tick ends with a start, so running is the state that must remain.
    EXPECT_NE(s.find("output: running\n"), std::string::npos) << s;
    EXPECT_EQ(runToEnd(kKvtcard, {"peek", "--base", "0x100", "1024", "6"}).out,
              "4 44 84 124 164 204\n");
    // The stage formed frames all along.
    EXPECT_EQ(s.find("frames: 0\n"), std::string::npos) << s;
}

TEST_F(KvtcardProcessTest, LoneStopStopsOutputWithNothingAfterIt) {
    PluggedCard card("0x100");
    ASSERT_TRUE(card.plugged());
    ASSERT_TRUE(probeFinds(0x100));
    vbDMXStart(0x100);
    vbDMXStop(0x100);
    // Polled, because the card is another process and may show the stop a little later than the
    // call returns.
    EXPECT_TRUE(
        eventually([] { return status("0x100").find("output: stopped") != std::string::npos; }));
}

TEST_F(KvtcardProcessTest, StartPresentsTheTypeCodeAt1017) {
    PluggedCard card("0x140", 1);
    ASSERT_TRUE(card.plugged());
    ASSERT_TRUE(probeFinds(0x140));
    // A value other than the type is put there first, so that the 1 read below can only have come
    // from the start.
    vbWByte(0x140, 1017, 99);
    // The result is the base plus 3.
    EXPECT_EQ(vbDMXStart(0x140), 0x143);
    EXPECT_EQ(vbRByte(0x140, 1017), 1);
    EXPECT_TRUE(status("0x140").starts_with("base: 0x140\ntype: 1\noutput: running\nframes: "))
        << status("0x140");
}

// A memory object as a card's would be, held by the test: size, access rights and seals given.
UniqueFd fakeCardMemory(Port base, off_t size, mode_t mode, bool sealed) {
    // Sealing has to be allowed when the object is made; without the flag, adding seals later
    // fails.
    UniqueFd fd(::memfd_create(cardMemoryName(base).c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING));
    EXPECT_TRUE(fd);
    EXPECT_EQ(::fchmod(fd.get(), mode), 0);
    // Growing an empty object fills it with zero bytes, so a full-sized one has the right length
    // but no magic. The size must be set before the seals, which forbid any later change of it.
    EXPECT_EQ(::ftruncate(fd.get(), size), 0);
    if (sealed) {
        EXPECT_EQ(::fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW), 0);
    }
    // The caller has to keep this descriptor open: the object goes away with its last descriptor
    // or mapping, and the path from procFdPath leads through this very descriptor.
    return fd;
}

std::string procFdPath(int fd) {
    // Names the descriptor through this process's entry in /proc, the form a running card's name
    // has too. It leads nowhere once the descriptor is closed.
    return "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd);
}

// The pid of a process that has ended.
pid_t endedPid() {
    // The child leaves by _exit, so it runs none of the test program's exit handlers and flushes
    // none of its buffers. The parent then reaps it; a zombie would still have its directory in
    // /proc.
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

struct Leftover {
    const char* what;
    // Makes the leftover at the card's name; may keep an object alive in `held`.
    std::function<void(const std::string& path, UniqueFd& held)> make;
};

// Each leftover goes through the same three steps: status must not take it for a card, the next
// run must replace it, and after that card's end neither the name nor the unfinished new name may
// be left.
TEST_F(KvtcardProcessTest, LeftoverOfACrashAtAnyMomentIsTakenOverByTheNextRun) {
    constexpr Port kBase = 0x160;
    const std::string path = namePath(kBase);
    const std::string dir = path.substr(0, path.rfind('/'));
    const Leftover leftovers[] = {
        {"the name of an ended kvtcard",
         [](const std::string& p, UniqueFd&) {
             ASSERT_EQ(
                 ::symlink(("/proc/" + std::to_string(endedPid()) + "/fd/3").c_str(), p.c_str()),
                 0);
         }},
        {"a card not yet sized (0 bytes)",
         [](const std::string& p, UniqueFd& held) {
             held = fakeCardMemory(kBase, 0, 0600, false);
             ASSERT_EQ(::symlink(procFdPath(held.get()).c_str(), p.c_str()), 0);
         }},
        {"a card sized but never made (no magic)",
         [](const std::string& p, UniqueFd& held) {
             held = fakeCardMemory(kBase, sizeof(CardState), 0600, true);
             ASSERT_EQ(::symlink(procFdPath(held.get()).c_str(), p.c_str()), 0);
         }},
        {"a card readable by others",
         [](const std::string& p, UniqueFd& held) {
             held = fakeCardMemory(kBase, sizeof(CardState), 0644, true);
             ASSERT_EQ(::symlink(procFdPath(held.get()).c_str(), p.c_str()), 0);
         }},
        {"a card whose size is not sealed",
         [](const std::string& p, UniqueFd& held) {
             held = fakeCardMemory(kBase, sizeof(CardState), 0600, false);
             ASSERT_EQ(::symlink(procFdPath(held.get()).c_str(), p.c_str()), 0);
         }},
        {"an empty file, and an unfinished new name beside it",
         [&](const std::string& p, UniqueFd&) {
             ::close(::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600));
             // A name being made stands beside the final one with a dot in front and .new behind.
             // One left there by a crash must not stop the next card from making its own.
             const std::string fresh = dir + "/." + cardFileName(kBase) + ".new";
             ASSERT_EQ(::symlink("/proc/1/fd/0", fresh.c_str()), 0);
         }},
    };
    for (const auto& leftover : leftovers) {
        SCOPED_TRACE(leftover.what);
        // Lives until the end of the round, so the fake object can still be opened through the
        // name while status and the new card look at it.
        UniqueFd held;
        leftover.make(path, held);
        EXPECT_EQ(runToEnd(kKvtcard, {"status", "--base", "0x160"}).exitCode, 1)
            << "a leftover is no card";
        {
            PluggedCard card("0x160");
            EXPECT_TRUE(card.plugged()) << card.process().err();
            EXPECT_EQ(card.process().stop(SIGTERM), 0);
        }
        EXPECT_NE(::access(path.c_str(), F_OK), 0) << "the name goes with its card";
        // Checked after every leftover, not just the last one, since each card makes its own name
        // as well.
        EXPECT_NE(::access((dir + "/." + cardFileName(kBase) + ".new").c_str(), F_OK), 0);
    }
}

TEST_F(KvtcardProcessTest, HandoverFromAnEndingCardLeavesEveryNewCardReachable) {
    // One card ends by SIGTERM while the next starts; whenever the next says it is plugged in,
    // programs must find it by its name.
    auto current = std::make_unique<PluggedCard>("0x140");
    ASSERT_TRUE(current->plugged());
    int handovers = 0;
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ::kill(current->process().pid(), SIGTERM);
        // Started right after the signal without waiting, so that over the rounds it meets the
        // ending card at different moments. Both outcomes are right: refused because the old card
        // is still there, or plugged in. Plugged in but not to be found by name is the failure
        // looked for.
        Background next(kKvtcard, {"run", "--headless", "--base", "0x140"});
        int code = 0;
        ASSERT_TRUE(eventually([&] {
            return next.ended(&code) || next.err().find("plugged in at") != std::string::npos;
        }));
        // The old card must end cleanly even when its successor has already taken the base. If it
        // removed the name after the successor had made its own, the status check below would find
        // nothing.
        EXPECT_EQ(current->process().stop(SIGTERM), 0);
        if (next.ended(&code)) {
            // Too early: the ending card was still there.
            EXPECT_EQ(code, 1);
            EXPECT_NE(next.err().find("already plugged in"), std::string::npos) << next.err();
        } else {
            ++handovers;
            EXPECT_FALSE(status("0x140").empty()) << "plugged in, but nowhere to be found";
            EXPECT_TRUE(probeFinds(0x140));
        }
        next.stop(SIGTERM);
        // The new card is plugged in before the old object is destroyed, as the assignment comes
        // last. That works because the old card and next have both been stopped above.
        current = std::make_unique<PluggedCard>("0x140");
        ASSERT_TRUE(current->plugged());
    }
    // If no round had ended in a takeover, the checks in the else branch would never have run and
    // the test would prove nothing.
    EXPECT_GT(handovers, 0);
}

TEST_F(KvtcardProcessTest, RacingRunsForOneBaseExactlyOneWins) {
    std::vector<std::unique_ptr<Background>> runs;
    for (int i = 0; i < 12; ++i) {
        runs.push_back(std::make_unique<Background>(
            kKvtcard, std::vector<std::string>{"run", "--headless", "--base", "0x160"}));
    }
    auto endedCount = [&] {
        int n = 0;
        for (auto& run : runs) n += run->ended(nullptr) ? 1 : 0;
        return n;
    };
    // Twelve runs, one winner, so eleven must end.
    EXPECT_TRUE(eventually([&] { return endedCount() == 11; }));
    // Time for a twelfth to end as well, which would mean that the runs had all refused each
    // other.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(endedCount(), 11);
    for (auto& run : runs) {
        int code = 0;
        if (run->ended(&code)) {
            EXPECT_EQ(code, 1);
            EXPECT_NE(run->err().find("already plugged in at base 0x160"), std::string::npos)
                << run->err();
        }
    }
    EXPECT_FALSE(status("0x160").empty());
}

TEST_F(KvtcardProcessTest, RunRightAfterKillMinus9TakesTheBaseOver) {
    // Killed at any moment of its life, also while it plugs in: the next run must not refuse in
    // the name of a dead process.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Background victim(kKvtcard, {"run", "--headless", "--base", "0x120"});
        // The delays go from 0 to 57 ms in steps of 3, so the kill falls at different stages of
        // starting up and plugging in.
        std::this_thread::sleep_for(std::chrono::milliseconds(round * 3));
        ::kill(victim.pid(), SIGKILL);
        // Waits until the victim is really gone; otherwise the next run could rightly be refused.
        victim.stop(SIGKILL);
        PluggedCard next("0x120");
        EXPECT_TRUE(next.plugged()) << next.process().err();
    }
}

#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif

// Whether a running process has any of Qt's libraries mapped.
bool mapsQt(pid_t pid) {
    // The kernel lists every mapped file here. For a process that has ended there is nothing to
    // read and the answer is false, so the caller first makes sure that the card is up.
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.find("/libQt6") != std::string::npos) return true;
    }
    return false;
}

std::string monitorModulePath() {
    // The module is looked for beside the program.
    return std::filesystem::path(kKvtcard).parent_path() / "kvtcard-monitor.so";
}

TEST_F(KvtcardProcessTest, OnlyACardThatShowsItsWindowMapsQt) {
    if (::access(monitorModulePath().c_str(), F_OK) != 0) GTEST_SKIP() << "built without Qt";
    // Qt's offscreen platform stands in for a screen, so the run with a window opens one.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    struct Case {
        std::vector<std::string> args;
        bool window;
    };
    // The offscreen platform is set for both runs, so the headless one shows that the option alone
    // keeps Qt out.
    for (const Case& c : {Case{{"run", "--headless", "--base", "0x160"}, false},
                          Case{{"run", "--base", "0x160"}, true}}) {
        SCOPED_TRACE(c.window ? "with its window" : "headless");
        if (c.window && kThreadSanitizer) {
            // Qt is not built for it: its thread pool hands work over through locks it cannot see.
            std::printf("the run with a window is left out under ThreadSanitizer\n");
            continue;
        }
        Background card(kKvtcard, c.args);
        ASSERT_TRUE(eventually([&] {
            return card.err().find("plugged in at") != std::string::npos;
        })) << card.err();
        // Asked as soon as the card reports itself, so a run with a window must have loaded Qt
        // before it plugs in.
        EXPECT_EQ(mapsQt(card.pid()), c.window);
        std::this_thread::sleep_for(300ms);  // the window's event loop is up
        EXPECT_FALSE(card.ended(nullptr)) << card.err();
        EXPECT_EQ(card.stop(SIGTERM), 0) << card.err();
    }
    ::unsetenv("QT_QPA_PLATFORM");
}

TEST_F(KvtcardProcessTest, WithoutItsMonitorModuleARunWithAWindowSaysWhyAndPlugsNothingIn) {
    // A copy of the program alone in a directory has no monitor module beside it.
    const std::string lonely = ::testing::TempDir() + "kvtcard-without-monitor";
    std::filesystem::create_directories(lonely);
    const std::string program = lonely + "/kvtcard";
    std::filesystem::copy_file(kKvtcard, program,
                               std::filesystem::copy_options::overwrite_existing);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const auto run = runToEnd(program, {"run", "--base", "0x160"});
    ::unsetenv("QT_QPA_PLATFORM");
    EXPECT_EQ(run.exitCode, 2);
    // The message has to name the copy's directory, which shows that the module is sought beside
    // the running program and not where it was built.
    EXPECT_NE(run.err.find("the monitor cannot be loaded (" + lonely), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("use --headless"), std::string::npos) << run.err;
    // The failure must come before anything is plugged in.
    EXPECT_EQ(status("0x160"), "");
}

// Touching a mapped page past the end of a shrunken object raises SIGBUS, which would kill every
// program attached to the card. The seals on the size make the kernel refuse the change instead.
TEST_F(KvtcardProcessTest, TruncatingTheCardFailsAndKillsNoClient) {
    PluggedCard card("0x100");
    ASSERT_TRUE(card.plugged());
    ASSERT_TRUE(probeFinds(0x100));
    auto opened = openCardMemory(0x100);
    ASSERT_TRUE(opened) << opened.error();
    UniqueFd fd = std::move(opened).value();
    ASSERT_TRUE(fd);
    EXPECT_NE(::ftruncate(fd.get(), 0), 0);
    EXPECT_EQ(errno, EPERM);
    EXPECT_NE(::ftruncate(fd.get(), 4096), 0);
    // Growing is refused just as shrinking is.
    EXPECT_NE(::ftruncate(fd.get(), 2 * sizeof(CardState)), 0);
    EXPECT_NE(::fcntl(fd.get(), F_ADD_SEALS, F_SEAL_WRITE), 0) << "no further seal either";
    // This program, attached all along, and the card itself carry on.
    vbWByte(0x100, 1024, 77);
    EXPECT_EQ(vbRByte(0x100, 1024), 77);
    EXPECT_EQ(runToEnd(kKvtcard, {"peek", "--base", "0x100", "1024"}).out, "77\n");
    EXPECT_EQ(card.process().stop(SIGTERM), 0);
}

// A stopped process still exists and holds all it had open, so only its missing heartbeat tells
// that the card is not being served.
TEST_F(KvtcardProcessTest, StoppedOwnerIsGoneForAttachedAndNewProgramsAlike) {
    PluggedCard card("0x120");
    ASSERT_TRUE(card.plugged());
    ASSERT_TRUE(probeFinds(288));
    // The test's own mapping of the card, used further down to write a false heartbeat.
    auto opened = CardMapping::open(0x120);
    ASSERT_TRUE(opened) << opened.error();
    std::unique_ptr<CardMapping> mapping = std::move(opened).value();
    ASSERT_NE(mapping, nullptr);
    ::kill(card.process().pid(), SIGSTOP);
    const auto stopped = std::chrono::steady_clock::now();
    // A stall much shorter than the rule leaves the card where it is.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(vbCardAdr(0), 288);
    EXPECT_TRUE(eventually([] { return vbCardAdr(0) == 0; }, 4s)) << "the attached program";
    // Counted from the stop, including the 200 ms stall above.
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 2s + 500ms);
    EXPECT_TRUE(status("0x120").empty()) << "kvtcard status";
    EXPECT_EQ(vbRByte(0x120, 0), 255) << "the base reads as the empty bus";
    // A beat far in the future is junk, not a promise to live.
    atomicField(mapping->state().heartbeatNs).store(monotonicNowNs() + 3'600'000'000'000);
    // The added 3'600'000'000'000 ns are one hour. The library looks again only every few tens of
    // milliseconds, so it gets time to see the new beat before it is asked.
    std::this_thread::sleep_for(120ms);
    EXPECT_EQ(vbCardAdr(0), 0);
    EXPECT_TRUE(status("0x120").empty());
    // Running again, with nobody having taken it over, it is the same card again.
    ::kill(card.process().pid(), SIGCONT);
    // The running owner writes a true beat over the false one, and so the card is found again.
    EXPECT_TRUE(probeFinds(288));
    EXPECT_FALSE(status("0x120").empty());
}

TEST_F(KvtcardProcessTest, StalledOwnerTakenOverEndsWithNoCardWhenItRunsAgain) {
    PluggedCard stalled("0x160");
    ASSERT_TRUE(stalled.plugged());
    ::kill(stalled.process().pid(), SIGSTOP);
    // Past the 1 s rule the base is free for the next kvtcard, which marks the old card.
    std::this_thread::sleep_for(std::chrono::nanoseconds(kHeartbeatStaleNs) + 300ms);
    PluggedCard next("0x160");
    ASSERT_TRUE(next.plugged()) << next.log();
    // A mark in the new card's memory, to show at the end that the old card did not touch it.
    next.poke(1024, {42});
    ::kill(stalled.process().pid(), SIGCONT);
    const auto code = stalled.process().waitExit(5s);
    ASSERT_TRUE(code.has_value()) << "the stalled kvtcard still runs: " << stalled.log();
    EXPECT_EQ(*code, 1);
    EXPECT_NE(stalled.log().find("another kvtcard has taken over the card at 0x160 while this one "
                                 "was not running"),
              std::string::npos)
        << stalled.log();
    // The new card keeps the base, its name and its memory.
    EXPECT_FALSE(next.status().empty());
    // The stalled card woke and ended while the new one was running. Had it cleaned up as after a
    // normal end, it could have taken the new card's name away.
    EXPECT_EQ(next.peek(1024), "42");
    EXPECT_EQ(next.pullOut(), 0);
}

TEST_F(KvtcardProcessTest, JunkInTheHeartbeatNeitherEndsTheCardNorLeavesItsName) {
    PluggedCard card("0x140");
    ASSERT_TRUE(card.plugged());
    auto opened = CardMapping::open(0x140);
    ASSERT_TRUE(opened) << opened.error();
    std::unique_ptr<CardMapping> mapping = std::move(opened).value();
    ASSERT_NE(mapping, nullptr);
    // As nanoseconds of the monotonic clock, the first value lies some two hundred years ahead,
    // the second is just after the clock's start and the third is before it.
    for (std::int64_t junk :
         {std::int64_t{0x5A5A5A5A5A5A5A5A}, std::int64_t{12345}, std::int64_t{-77}}) {
        atomicField(mapping->state().heartbeatNs).store(junk);
        // The owner's next beat overwrites it.
        std::this_thread::sleep_for(std::chrono::nanoseconds(kHeartbeatPeriodNs) + 60ms);
        EXPECT_FALSE(card.process().ended(nullptr)) << card.process().err();
        EXPECT_FALSE(status("0x140").empty());
    }
    EXPECT_EQ(card.process().stop(SIGTERM), 0);
    EXPECT_NE(::access(namePath(0x140).c_str(), F_OK), 0);
}

TEST_F(KvtcardProcessTest, BadCardBusIsNamedByEveryCommand) {
    const std::string bus = std::getenv("KVTCARD_BUS");
    ::setenv("KVTCARD_BUS", "no/such bus", 1);
    const std::vector<std::vector<std::string>> commands = {
        {"status"}, {"peek", "1024"}, {"poke", "1024", "1"}, {"run", "--headless"}};
    std::vector<testing::Finished> results;
    // All commands run first and are checked only after the variable has its old value back.
    for (const auto& args : commands) results.push_back(runToEnd(kKvtcard, args));
    ::setenv("KVTCARD_BUS", bus.c_str(), 1);
    for (std::size_t i = 0; i < commands.size(); ++i) {
        EXPECT_EQ(results[i].exitCode, 1) << commands[i][0];
        EXPECT_NE(results[i].err.find("KVTCARD_BUS may hold up to 64 letters"), std::string::npos)
            << results[i].err;
    }
}

struct BadArguments {
    std::vector<std::string> args;
    const char* message;
};

TEST_F(KvtcardProcessTest, BadArgumentsExitWith2AndWriteNothing) {
    // With a card there, a refusal can only come from the arguments, and the memory can be read
    // afterwards.
    PluggedCard card("0x100");
    ASSERT_TRUE(card.plugged());
    // Addresses end at 65535. From 0xFFFF there is room for one byte, hence a count of 1..1, and
    // two values poked at 65535 would need address 65536. Where one value is good and the next is
    // not, as with 1 and 256, the good one must not be written either.
    const BadArguments cases[] = {
        {{"status", "--base", "0x110"}, "none of 0x100"},
        {{"status", "--base"}, "needs a value"},
        {{"peek"}, "ADDR [COUNT]"},
        {{"peek", "65536"}, "not a number 0..65535"},
        {{"peek", "-1"}, "not a number 0..65535"},
        {{"peek", "0xFFFF", "2"}, "1..1"},
        {{"peek", "12abc"}, "not a number"},
        {{"poke", "1024"}, "ADDR VALUE"},
        {{"poke", "1024", "1", "256"}, "\"256\" is not a number 0..255"},
        {{"poke", "1024", "1", "0x"}, "not a number 0..255"},
        {{"poke", "65535", "1", "2"}, "past the end"},
        {{"poke", "--bogus", "1024", "1"}, "unknown option"},
        {{"run", "--headless", "--type", "256"}, "0..255"},
        {{"run", "--headless", "--base", "0x180"}, "none of 0x100"},
        {{"frobnicate"}, "unknown command"},
    };
    for (const auto& c : cases) {
        const auto f = runToEnd(kKvtcard, c.args);
        // 2 stands for a command that was called wrongly; a missing card gives 1.
        EXPECT_EQ(f.exitCode, 2) << c.args[0];
        EXPECT_NE(f.err.find(c.message), std::string::npos) << f.err;
        EXPECT_TRUE(f.out.empty());
    }
    // Both addresses used by the refused pokes still hold 0 from power-on.
    EXPECT_EQ(runToEnd(kKvtcard, {"peek", "1024", "2"}).out, "0 0\n");
    EXPECT_EQ(runToEnd(kKvtcard, {"peek", "65535"}).out, "0\n");
}

TEST_F(KvtcardProcessTest, HexPrefixIsTakenInEitherCaseByEveryNumber) {
    // The C prefix, 0x or 0X, for a base as for an address or a value.
    PluggedCard card("0X140");
    ASSERT_TRUE(card.plugged()) << card.log();
    // 0X400 is 1024 and 0XfF is 255, with the digits in mixed case too.
    EXPECT_EQ(runToEnd(kKvtcard, {"poke", "--base", "0X140", "0X400", "0XfF"}).exitCode, 0);
    EXPECT_EQ(runToEnd(kKvtcard, {"peek", "--base", "0x140", "0x400"}).out, "255\n");
    EXPECT_TRUE(status("0X140").starts_with("base: 0x140\n")) << status("0X140");
}

TEST_F(KvtcardProcessTest, StatusWithoutCardSaysSoWithExit1) {
    const auto f = runToEnd(kKvtcard, {"status", "--base", "0x120"});
    EXPECT_EQ(f.exitCode, 1);
    EXPECT_NE(f.err.find("no virtual card is plugged in at 0x120"), std::string::npos) << f.err;
}

TEST_F(KvtcardProcessTest, SomethingElseAtACardsNameIsNamedForItsBaseAndSkippedOtherwise) {
    const std::string path = namePath(0x160);
    { std::ofstream(path) << "not a card\n"; }
    // Asked for this base by name, status has to say what stands in the way and how to get rid of
    // it.
    const auto asked = runToEnd(kKvtcard, {"status", "--base", "0x160"});
    EXPECT_EQ(asked.exitCode, 1);
    EXPECT_NE(
        asked.err.find("no virtual card is plugged in at 0x160: " + path + " is not a card's name"),
        std::string::npos)
        << asked.err;
    EXPECT_NE(asked.err.find("\"kvtcard run --base 0x160\" replaces it"), std::string::npos)
        << asked.err;
    // Looking for any card passes over it to the cards that are there.
    PluggedCard card("0x120");
    ASSERT_TRUE(card.plugged());
    const auto any = runToEnd(kKvtcard, {"status"});
    EXPECT_EQ(any.exitCode, 0) << any.err;
    EXPECT_TRUE(any.out.starts_with("base: 0x120\n")) << any.out;
    // No card ran at 0x160 to replace the file, so the test removes it itself.
    std::remove(path.c_str());
}

TEST_F(KvtcardProcessTest, SigtermUnplugsAtOnce) {
    PluggedCard card("0x120");
    ASSERT_TRUE(card.plugged());
    EXPECT_EQ(card.process().stop(SIGTERM), 0);
    // Asked right after the process has ended, without polling: the card must already be gone.
    EXPECT_EQ(runToEnd(kKvtcard, {"status", "--base", "0x120"}).exitCode, 1);
    EXPECT_NE(::access(namePath(0x120).c_str(), F_OK), 0);
}

}  // namespace
}  // namespace kvt
