// SPDX-License-Identifier: Apache-2.0
// What a process of the same user can do to a plugged-in card's header, memory object, name and
// lock file, and what too little memory does to a card plugging in: the card carries on or says
// why it cannot, ends cleanly, and there is never a second card at its base.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "kvt/testing/child_process.h"
#include "kvt/testing/eventually.h"
#include "kvt/testing/plugged_card.h"
#include "kvtcard/shared_card.h"

namespace kvt {
namespace {

using namespace std::chrono_literals;
using testing::Background;
using testing::eventually;
using testing::kKvtcard;
using testing::PluggedCard;
using testing::runToEnd;

std::string namePath(Port base) {
    const auto path = cardNamePath(base, true);
    EXPECT_TRUE(path) << (path ? "" : path.error());
    return path ? *path : std::string();
}

// The card's memory object, opened through its name while that is intact.
UniqueFd cardMemory(Port base) {
    auto opened = openCardMemory(base);
    EXPECT_TRUE(opened) << (opened ? "" : opened.error());
    UniqueFd fd = opened ? std::move(opened).value() : UniqueFd();
    EXPECT_TRUE(fd);
    return fd;
}

unsigned char* mapCard(int fd) {
    void* p = ::mmap(nullptr, sizeof(CardState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    EXPECT_NE(p, MAP_FAILED);
    return static_cast<unsigned char*>(p);
}

struct Junk {
    const char* what;
    std::size_t from, to;  // bytes of the card
    int value;             // -1: random bytes
};

TEST(KvtcardDamageTest, JunkInTheOwnerWordsNeitherKillsTheCardNorItsCleanEnd) {
    const Junk cases[] = {
        {"owner words, zeros", 64, 104, 0x00},
        {"owner words, ones", 64, 104, 0xFF},
        {"owner words, a pattern", 64, 104, 0x5A},
        {"the whole header, random", 0, 128, -1},
        {"the whole card, random", 0, sizeof(CardState), -1},
    };
    std::mt19937 random(22);
    for (const Junk& junk : cases) {
        SCOPED_TRACE(junk.what);
        PluggedCard card("0x120");
        ASSERT_TRUE(card.plugged()) << card.log();
        UniqueFd fd = cardMemory(0x120);
        ASSERT_TRUE(fd);
        unsigned char* bytes = mapCard(fd.get());
        for (std::size_t i = junk.from; i < junk.to; ++i) {
            bytes[i] = static_cast<unsigned char>(junk.value < 0 ? random() : junk.value);
        }
        ::munmap(bytes, sizeof(CardState));
        // The owner puts its words right at its next beat: found again, and still running.
        EXPECT_TRUE(eventually([&] { return !card.status().empty(); }, 3s)) << card.log();
        EXPECT_FALSE(card.process().ended(nullptr)) << card.log();
        EXPECT_EQ(card.pullOut(SIGTERM), 0) << card.log();
        EXPECT_NE(::access(namePath(0x120).c_str(), F_OK), 0) << "the name goes with its card";
    }
}

struct Damage {
    const char* what;
    // Damages the card at kBase, whose memory object is fd.
    std::function<void(const std::string& name, int fd)> make;
    // The lock file is gone as well: the one way past a live card. The next run may then win,
    // and the damaged card, finding the base's lock held by another, gives the base up.
    bool mayLoseTheBase = false;
};

constexpr Port kBase = 0x140;

void punchHole(int fd) {
    ASSERT_EQ(::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, sizeof(CardState)), 0)
        << std::strerror(errno);
}

void writeWord(int fd, std::size_t offset, std::uint64_t value, std::size_t size) {
    ASSERT_EQ(::pwrite(fd, &value, size, static_cast<off_t>(offset)), static_cast<ssize_t>(size));
}

TEST(KvtcardDamageTest, DamagedNameNeverGivesASecondCardAtTheBase) {
    const Damage cases[] = {
        {"name removed", [](const std::string& name, int) { ::unlink(name.c_str()); }},
        {"name retargeted",
         [](const std::string& name, int) {
             ::unlink(name.c_str());
             ASSERT_EQ(::symlink("/proc/1/fd/0", name.c_str()), 0);
         }},
        {"name replaced by a file",
         [](const std::string& name, int) {
             ::unlink(name.c_str());
             ::close(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600));
         }},
        {"memory's mode 0644", [](const std::string&, int fd) { ::fchmod(fd, 0644); }},
        {"memory's owner changed",
         [](const std::string&, int fd) {
             if (::geteuid() == 0) ::fchown(fd, 65534, 65534);
         }},
        {"junk in magic",
         [](const std::string&, int fd) { writeWord(fd, offsetof(CardState, magic), 7, 8); }},
        {"junk in the owner word",
         [](const std::string&, int fd) {
             writeWord(fd, offsetof(CardState, ownerThread), 0x40000000, 4);
         }},
        {"a punched hole", [](const std::string&, int fd) { punchHole(fd); }},
        {"lock file removed",
         [](const std::string& name, int) { ::unlink((name + ".lock").c_str()); }},
        {"lock file and name removed",
         [](const std::string& name, int) {
             ::unlink((name + ".lock").c_str());
             ::unlink(name.c_str());
         },
         true},
    };
    const std::string name = namePath(kBase);
    for (const Damage& damage : cases) {
        SCOPED_TRACE(damage.what);
        PluggedCard card("0x140");
        ASSERT_TRUE(card.plugged()) << card.log();
        card.poke(1024, {33});
        {
            UniqueFd fd = cardMemory(kBase);
            ASSERT_TRUE(fd);
            damage.make(name, fd.get());
        }
        // At once, before the card had a chance to put anything right.
        Background next(kKvtcard, {"run", "--headless", "--base", "0x140"});
        int code = 0;
        ASSERT_TRUE(eventually([&] {
            return next.ended(&code) ||
                   next.err().find("virtual card plugged in at") != std::string::npos;
        }));
        if (next.ended(&code)) {
            EXPECT_EQ(code, 1);
            EXPECT_NE(next.err().find("already plugged in at base 0x140"), std::string::npos)
                << next.err();
            // The damaged card said what happened, put it right and is found again.
            EXPECT_TRUE(eventually([&] { return !card.status().empty(); }, 3s)) << card.log();
            EXPECT_FALSE(card.process().ended(nullptr)) << card.log();
            EXPECT_TRUE(eventually([&] {
                return card.log().find("kvtcard: the card at 0x140: ") != std::string::npos;
            })) << card.log();
            if (damage.what != std::string("a punched hole")) {
                EXPECT_EQ(card.peek(1024), "33");
            }
            EXPECT_EQ(card.pullOut(SIGTERM), 0) << card.log();
        } else {
            // Only when the base's lock file went too may the next run win, and then the damaged
            // card gives the base up at once.
            EXPECT_TRUE(damage.mayLoseTheBase) << next.err() << card.log();
            EXPECT_EQ(card.process().waitExit(3s).value_or(-1), 1) << card.log();
            EXPECT_FALSE(runToEnd(kKvtcard, {"status", "--base", "0x140"}).out.empty());
            EXPECT_EQ(next.stop(SIGTERM), 0) << next.err();
        }
        EXPECT_NE(::access(name.c_str(), F_OK), 0) << "the name goes with its card";
    }
}

// Removing every file of the user's card directory and the directory itself: the card makes
// it again with its lock file and name, so the next run still finds the base taken; a run that
// comes before that takes the base, and the card then gives it up. (A runtime directory of the
// test's own, as the directory is shared with the other tests' cards.)
TEST(KvtcardDamageTest, RemovedCardDirectoryIsMadeAgainByTheCard) {
    char runtime[] = "/tmp/kvtcard-damage-XXXXXX";
    ASSERT_NE(::mkdtemp(runtime), nullptr);
    // Put back and removed however the test ends.
    struct Restore {
        const char* runtime;
        const char* previous = std::getenv("XDG_RUNTIME_DIR");
        const std::string saved = previous != nullptr ? previous : "";
        ~Restore() {
            std::error_code ignored;
            std::filesystem::remove_all(runtime, ignored);
            if (previous != nullptr) {
                ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
            } else {
                ::unsetenv("XDG_RUNTIME_DIR");
            }
        }
    } restore{runtime};
    ::setenv("XDG_RUNTIME_DIR", runtime, 1);
    const std::string dir = std::string(runtime) + "/kvtcard";
    const auto removeDirectory = [&] {
        // Gone in one step with every file in it (the lock file, the name and its lock, the
        // page's ticket): file by file, a card's beat could put one back before the last.
        const std::string gone = std::string(runtime) + "/gone";
        if (::rename(dir.c_str(), gone.c_str()) != 0) return false;
        std::error_code ignored;
        std::filesystem::remove_all(gone, ignored);
        return true;
    };
    {
        PluggedCard card("0x100");
        ASSERT_TRUE(card.plugged()) << card.log();
        card.poke(1024, {44});
        ASSERT_TRUE(removeDirectory()) << std::strerror(errno);
        EXPECT_TRUE(eventually([&] { return card.peek(1024) == "44"; }, 3s)) << card.log();
        EXPECT_NE(card.log().find("its directory " + dir + " was removed; made again"),
                  std::string::npos)
            << card.log();
        // The page's ticket comes back with the name: `kvtcard open` still finds the page.
        EXPECT_TRUE(eventually(
            [&] {
                return runToEnd(kKvtcard, {"open", "--base", "0x100", "--print"})
                           .out.find("?token=") != std::string::npos;
            },
            3s))
            << card.log();
        const auto next = runToEnd(kKvtcard, {"run", "--headless", "--base", "0x100"});
        EXPECT_EQ(next.exitCode, 1);
        EXPECT_NE(next.err.find("already plugged in at base 0x100"), std::string::npos) << next.err;
        EXPECT_EQ(card.pullOut(SIGTERM), 0) << card.log();
    }
    {
        // The next run before the card has put anything right.
        PluggedCard card("0x100");
        ASSERT_TRUE(card.plugged()) << card.log();
        ASSERT_TRUE(removeDirectory()) << std::strerror(errno);
        PluggedCard next("0x100");
        if (next.plugged()) {
            EXPECT_EQ(card.process().waitExit(3s).value_or(-1), 1) << card.log();
            EXPECT_NE(card.log().find("while this card's lock file was gone; this one gives the "
                                      "card up"),
                      std::string::npos)
                << card.log();
            EXPECT_FALSE(next.status().empty());
            EXPECT_EQ(next.pullOut(SIGTERM), 0) << next.log();
        } else {
            EXPECT_NE(next.log().find("already plugged in at base 0x100"), std::string::npos)
                << next.log();
            EXPECT_EQ(card.pullOut(SIGTERM), 0) << card.log();
        }
    }
    if (::geteuid() != 0) {
        std::printf("needs root to make another user's directory: that case left out\n");
    } else {
        // Made again first by another user (as one could in /dev/shm): nothing of the card goes
        // into it, the card says so, and no second card comes.
        PluggedCard card("0x100");
        ASSERT_TRUE(card.plugged()) << card.log();
        // Made and given away first, then swapped with the card's in one step. Made in place, it
        // would be this user's until the chown; put in place after a removal, the card's beat
        // could make its own in between, which root (and only root: the folder above is this
        // user's or sticky) may then replace under it.
        const std::string others = std::string(runtime) + "/others";
        ASSERT_EQ(::mkdir(others.c_str(), 0777), 0);
        ASSERT_EQ(::chown(others.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::renameat2(AT_FDCWD, others.c_str(), AT_FDCWD, dir.c_str(), RENAME_EXCHANGE), 0)
            << std::strerror(errno);
        std::error_code removed;
        std::filesystem::remove_all(others, removed);
        EXPECT_TRUE(eventually([&] {
            return card.log().find("was replaced by one that is not this user's alone") !=
                   std::string::npos;
        })) << card.log();
        const auto next = runToEnd(kKvtcard, {"run", "--headless", "--base", "0x100"});
        EXPECT_EQ(next.exitCode, 1) << next.err;
        std::error_code ignored;
        EXPECT_TRUE(std::filesystem::is_empty(dir, ignored)) << "the card wrote into it";
        EXPECT_EQ(card.pullOut(SIGTERM), 0) << card.log();
        ::rmdir(dir.c_str());
    }
    EXPECT_TRUE(removeDirectory());
}

TEST(KvtcardDamageTest, CopyOfALiveCardInAnotherMemoryObjectIsNoCard) {
    PluggedCard card("0x160");
    ASSERT_TRUE(card.plugged()) << card.log();
    const std::string name = namePath(0x160);
    // A byte-for-byte copy in a sealed memory object of this process, with the card's kernel
    // name, access rights and size, and one byte that only the copy holds.
    UniqueFd real = cardMemory(0x160);
    ASSERT_TRUE(real);
    UniqueFd copy(::memfd_create(cardMemoryName(0x160).c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING));
    ASSERT_TRUE(copy);
    ASSERT_EQ(::fchmod(copy.get(), 0600), 0);
    ASSERT_EQ(::ftruncate(copy.get(), sizeof(CardState)), 0);
    ASSERT_EQ(::fcntl(copy.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW), 0);
    unsigned char* from = mapCard(real.get());
    unsigned char* to = mapCard(copy.get());
    std::memcpy(to, from, sizeof(CardState));
    to[offsetof(CardState, memory) + 1024] = 99;
    const std::string fake =
        "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(copy.get());
    const std::string fresh = name + ".fake";
    ASSERT_EQ(::symlink(fake.c_str(), fresh.c_str()), 0);
    ASSERT_EQ(::rename(fresh.c_str(), name.c_str()), 0);
    // Kept fresh as the card's own beat, so only the owner check can tell.
    std::memcpy(to, from, offsetof(CardState, memory));
    const auto peek = runToEnd(kKvtcard, {"peek", "--base", "0x160", "1024"});
    EXPECT_NE(peek.out, "99\n") << "the copy was taken for the card";
    ::munmap(from, sizeof(CardState));
    ::munmap(to, sizeof(CardState));
    // The card names itself again.
    EXPECT_TRUE(eventually([&] { return card.peek(1024) == "0"; }, 3s)) << card.log();
    EXPECT_EQ(card.pullOut(SIGTERM), 0);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

TEST(KvtcardDamageTest, CardThatCannotStartItsThreadsSaysSoAndLeavesNothing) {
    // A sanitizer's shadow memory alone is larger than any of these limits.
    if (kSanitized) GTEST_SKIP() << "address space limits cannot be tested under a sanitizer";
    const std::string dir = namePath(0x100).substr(0, namePath(0x100).rfind('/'));
    for (const int megabytes : {8, 12, 16, 20}) {
        SCOPED_TRACE(std::to_string(megabytes) + " MB of address space");
        const auto run = testing::runInChild(
            [&] {
                // Threads get stacks of 8 MB, as with most users' limits.
                const rlimit stack{8 << 20, 8 << 20};
                const rlimit space{static_cast<rlim_t>(megabytes) << 20,
                                   static_cast<rlim_t>(megabytes) << 20};
                ::setrlimit(RLIMIT_STACK, &stack);
                ::setrlimit(RLIMIT_AS, &space);
                ::execl(kKvtcard.c_str(), "kvtcard", "run", "--headless", "--base", "0x100",
                        nullptr);
                return 127;
            },
            5s);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find("kvtcard: cannot plug a card in at base 0x100: "), std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("not enough memory"), std::string::npos) << run.err;
        const std::string file = cardFileName(0x100);
        for (const std::string& left : {file, file + ".lock", "." + file + ".new"}) {
            EXPECT_NE(::access((dir + "/" + left).c_str(), F_OK), 0) << left << " left behind";
        }
    }
}

TEST(KvtcardDamageTest, CardBeyondTheProcessLimitSaysSoAndLeavesNothing) {
    // The limit binds every user but root: the card runs as another user here, in a
    // runtime directory of that user's.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the card as a user at its limit";
    char runtime[] = "/tmp/kvtcard-nproc-XXXXXX";
    ASSERT_NE(::mkdtemp(runtime), nullptr);
    ASSERT_EQ(::chown(runtime, 65534, 65534), 0);
    const auto run = testing::runInChild(
        [&] {
            ::setenv("XDG_RUNTIME_DIR", runtime, 1);
            // The card's own process is that user's one process: no thread can be started.
            const rlimit one{1, 1};
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 126;
            ::setrlimit(RLIMIT_NPROC, &one);
            ::execl(kKvtcard.c_str(), "kvtcard", "run", "--headless", "--base", "0x100", nullptr);
            return 127;
        },
        5s);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("kvtcard: cannot plug a card in at base 0x100: cannot start a thread: "
                           "not enough memory or too many processes"),
              std::string::npos)
        << run.err;
    const std::string dir = std::string(runtime) + "/kvtcard";
    const std::string file = cardFileName(0x100);
    for (const std::string& left : {file, file + ".lock", "." + file + ".new"}) {
        EXPECT_NE(::access((dir + "/" + left).c_str(), F_OK), 0) << left << " left behind";
    }
    std::filesystem::remove_all(runtime);
}

}  // namespace
}  // namespace kvt
