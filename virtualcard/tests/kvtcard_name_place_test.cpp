// SPDX-License-Identifier: Apache-2.0
// kvtcard run where the file system of the card's names has no room left, or where another user
// made the place of the names first: a small tmpfs in a mount namespace of the test's own, so
// nothing outside the test sees it.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "kvt/testing/child_process.h"
#include "kvt/testing/needs_root.h"
#include "kvt/testing/plugged_card.h"

namespace kvt {
namespace {

using namespace std::chrono_literals;
using testing::kKvtcard;
using testing::PluggedCard;
using testing::runInChild;
using testing::runToEnd;
const std::string kNames = "/dev/shm/kvtcard-" + std::to_string(::geteuid());

// Runs body in a child process with a mount namespace of its own; returns what went wrong
// there ("" when nothing did).
std::string inOwnMountNamespace(const std::function<std::string()>& body) {
    const auto f = runInChild([&] {
        std::string result;
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            result = std::string("mount namespace: ") + std::strerror(errno);
        } else {
            result = body();
        }
        (void)!::write(1, result.data(), result.size());
        return 0;
    });
    if (f.exitCode < 0) return "the namespace's process ended by a signal";
    return f.out;
}

// A tmpfs over /dev/shm with the given options. The card's names go to /dev/shm/kvtcard-<uid>:
// neither XDG_RUNTIME_DIR nor /run/user is there.
std::string mountSmallShm(const char* options) {
    ::unsetenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (::stat("/run/user", &st) == 0 &&
        ::mount("none", "/run/user", "tmpfs", 0, "size=4k,mode=0755") != 0) {
        return std::string("tmpfs on /run/user: ") + std::strerror(errno);
    }
    if (::mount("none", "/dev/shm", "tmpfs", 0, options) != 0) {
        return std::string("tmpfs on /dev/shm: ") + std::strerror(errno);
    }
    return {};
}

// Creates files in dir until the file system says it is full.
void fillUp(const std::string& dir, bool withBytes) {
    const std::string block(4096, 'x');
    for (int i = 0; i < 100'000; ++i) {
        const std::string path = dir + "/filler-" + std::to_string(i);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0) return;
        if (withBytes) {
            while (::write(fd, block.data(), block.size()) > 0) {
            }
        }
        ::close(fd);
        if (withBytes) return;
    }
}

std::set<std::string> entriesOf(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") names.insert(name);
        }
        ::closedir(d);
    }
    return names;
}

class KvtcardNamePlaceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        KVT_SKIP_UNLESS_ROOT("the test mounts a small tmpfs in a mount namespace of its own");
    }
};

TEST_F(KvtcardNamePlaceTest, FullShmNeitherKillsNorHindersTheCard) {
    const std::string failure = inOwnMountNamespace([]() -> std::string {
        if (auto e = mountSmallShm("size=16k,mode=1777"); !e.empty()) return e;
        fillUp("/dev/shm", true);
        struct statvfs room {};
        if (::statvfs("/dev/shm", &room) != 0 || room.f_bavail != 0) return "/dev/shm not full";
        std::string problems;
        {
            PluggedCard card("0x100");
            if (!card.plugged()) problems += "no card after plugging in: " + card.log() + "; ";
            runToEnd(kKvtcard, {"poke", "1024", "99"});
            if (runToEnd(kKvtcard, {"peek", "1024"}).out != "99\n") problems += "peek; ";
            const int code = card.pullOut();
            if (code != 0) problems += "run ended with " + std::to_string(code) + "; ";
        }
        if (entriesOf(kNames) != std::set<std::string>{"lock"}) problems += "left names behind";
        return problems;
    });
    EXPECT_EQ(failure, "");
}

TEST_F(KvtcardNamePlaceTest, NoRoomForTheNameIsAClearErrorThatLeavesNothing) {
    const std::string failure = inOwnMountNamespace([]() -> std::string {
        if (auto e = mountSmallShm("size=64k,nr_inodes=64,mode=1777"); !e.empty()) return e;
        // The directory and its lock are there from an earlier card; then every inode is used.
        if (::mkdir(kNames.c_str(), 0700) != 0) return "mkdir " + kNames;
        ::close(::open((kNames + "/lock").c_str(), O_RDWR | O_CREAT, 0600));
        fillUp("/dev/shm", false);
        struct statvfs room {};
        if (::statvfs("/dev/shm", &room) != 0 || room.f_favail != 0) return "inodes left";
        const auto run = runToEnd(kKvtcard, {"run", "--headless", "--base", "0x100"});
        std::string problems;
        if (run.exitCode != 1) problems += "exit code " + std::to_string(run.exitCode) + "; ";
        if (run.err.find("cannot plug a card in at base 0x100: cannot name it in " + kNames +
                         ": No space left on device") == std::string::npos) {
            problems += "message: " + run.err + "; ";
        }
        if (entriesOf(kNames) != std::set<std::string>{"lock"}) problems += "left names behind";
        return problems;
    });
    EXPECT_EQ(failure, "");
}

TEST_F(KvtcardNamePlaceTest, PlaceOfTheNamesThatIsNotPrivateIsRefusedWithTheWayOut) {
    const std::string failure = inOwnMountNamespace([]() -> std::string {
        if (auto e = mountSmallShm("size=64k,mode=1777"); !e.empty()) return e;
        // Another user was first to make the directory, open to everybody.
        if (::mkdir(kNames.c_str(), 0777) != 0 || ::chmod(kNames.c_str(), 0777) != 0 ||
            ::chown(kNames.c_str(), 12345, 12345) != 0) {
            return "cannot make " + kNames;
        }
        std::string problems;
        const auto run = runToEnd(kKvtcard, {"run", "--headless"});
        if (run.exitCode != 1 ||
            run.err.find(kNames + " belongs to user 12345, not to you; set XDG_RUNTIME_DIR to a "
                                  "private directory of yours (mode 0700)") == std::string::npos) {
            problems += "run: " + run.err + "; ";
        }
        const auto status = runToEnd(kKvtcard, {"status"});
        if (status.exitCode != 1 || status.err.find("belongs to user 12345") == std::string::npos) {
            problems += "status: " + status.err + "; ";
        }
        // The way out: a private directory of the user's own.
        const std::string runtime = "/dev/shm/runtime";
        ::mkdir(runtime.c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        {
            PluggedCard card("0x100");
            if (!card.plugged()) problems += "no card with XDG_RUNTIME_DIR: " + card.log() + "; ";
        }
        if (entriesOf(runtime + "/kvtcard") != std::set<std::string>{"lock"}) {
            problems += "left names behind; ";
        }
        // A runtime directory that others may write into is refused too.
        ::chmod(runtime.c_str(), 0777);
        const auto open = runToEnd(kKvtcard, {"run", "--headless"});
        if (open.exitCode != 1 ||
            open.err.find("XDG_RUNTIME_DIR (" + runtime + ") is not a private directory") ==
                std::string::npos) {
            problems += "open XDG_RUNTIME_DIR: " + open.err;
        }
        return problems;
    });
    EXPECT_EQ(failure, "");
}

}  // namespace
}  // namespace kvt
