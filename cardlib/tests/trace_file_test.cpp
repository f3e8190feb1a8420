// SPDX-License-Identifier: Apache-2.0
// A port trace that cannot be written never holds up or ends the calling program: the library's
// calls return, the lines are dropped and that is said once on stderr.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "kvt/testing/child_process.h"
#include "kvt/testing/loaded_card_library.h"

namespace {

struct TraceRun {
    int exitCode = -1;  // -signal when a signal ended the program
    std::string err;
};

// A program that traces to tracePath and makes 2000 probes (32 000 trace lines), in a child
// process of its own: the library reads KVTDMX32_TRACE once, at its first call.
// With readerLeaves, the program itself reads the FIFO during its first call and then stops.
TraceRun probeWithTraceAt(const std::string& tracePath, bool readerLeaves = false) {
    const auto f = kvt::testing::runInChild([&] {
        ::alarm(10);  // a call that waits on the trace ends the program here
        ::setsid();   // no controlling terminal, as for a program started by a desktop
        ::setenv("KVTDMX32_TRACE", tracePath.c_str(), 1);
        ::unsetenv("KVTDMX32_HARDWARE");
        ::setenv("KVTCARD_BUS", ("trace-test-" + std::to_string(::getpid())).c_str(), 1);
        kvt::testing::LoadedCardLibrary library(KVT_LIBRARY_PATH);
        if (readerLeaves) {
            const int reader = ::open(tracePath.c_str(), O_RDONLY | O_NONBLOCK);
            library.vbCardAdr(0);
            ::close(reader);
        }
        for (int i = 0; i < 2000; ++i) {
            if (library.vbCardAdr(0) != 0) return 3;
        }
        return 0;
    });
    return {f.exitCode, f.err};
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class TraceFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fifo_ = ::testing::TempDir() + "kvtdmx32-trace-fifo-" + std::to_string(::getpid());
        ::unlink(fifo_.c_str());
        ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
    }
    void TearDown() override { ::unlink(fifo_.c_str()); }
    std::string fifo_;
};

TEST_F(TraceFileTest, FifoWithoutAReaderIsSaidOnceAndTheCallsReturn) {
    const TraceRun run = probeWithTraceAt(fifo_);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(count(run.err, "KVTDMX32:"), 1u) << run.err;
    EXPECT_NE(run.err.find(fifo_ + " (it is a FIFO that nobody reads)"), std::string::npos)
        << run.err;
}

TEST_F(TraceFileTest, ReaderThatStopsReadingLosesLinesButHoldsUpNoCall) {
    // Open, never read: the pipe fills after a few hundred probes.
    const int reader = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const TraceRun run = probeWithTraceAt(fifo_);
    ::close(reader);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(count(run.err, "KVTDMX32:"), 1u) << run.err;
    EXPECT_NE(run.err.find("its reader does not keep up"), std::string::npos) << run.err;
}

TEST_F(TraceFileTest, ReaderThatGoesAwayEndsNothing) {
    // Writing into a pipe without a reader raises SIGPIPE, which ends a program by default.
    const TraceRun run = probeWithTraceAt(fifo_, true);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(count(run.err, "KVTDMX32:"), 1u) << run.err;
    EXPECT_NE(run.err.find("(Broken pipe)"), std::string::npos) << run.err;
}

TEST_F(TraceFileTest, FullDeviceIsSaidOnce) {
    const TraceRun run = probeWithTraceAt("/dev/full");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(count(run.err, "KVTDMX32:"), 1u) << run.err;
    EXPECT_NE(run.err.find("/dev/full cannot take every line (No space left on device)"),
              std::string::npos)
        << run.err;
}

// A trace path that is not a file for this user's trace: refused, said once, nothing written.
struct Unfit {
    const char* what;
    bool needsRoot;
    // Makes the path (in dir); returns it.
    std::function<std::string(const std::string& dir)> make;
    const char* reason;
};

std::string fileIn(const std::string& dir, const char* name) {
    const std::string path = dir + "/" + name;
    ::close(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666));
    return path;
}

TEST(TraceFileRefusalTest, PathThatIsNoFileOfThisUsersIsRefusedAndSaidOnce) {
    const std::string dir = ::testing::TempDir() + "kvtdmx32-trace-" + std::to_string(::getpid());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const Unfit cases[] = {
        {"a link that another user planted", true,
         [](const std::string& d) {
             const std::string link = d + "/planted";
             EXPECT_EQ(::symlink(fileIn(d, "precious").c_str(), link.c_str()), 0);
             EXPECT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
             return link;
         },
         "it is a symbolic link made by another user"},
        {"a link that another user planted in a shared sticky folder", true,
         [](const std::string& d) {
             const std::string shared = d + "/shared";
             EXPECT_EQ(::mkdir(shared.c_str(), 0777), 0);
             EXPECT_EQ(::chmod(shared.c_str(), 01777), 0);
             const std::string link = shared + "/planted";
             EXPECT_EQ(::symlink(fileIn(d, "precious").c_str(), link.c_str()), 0);
             EXPECT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
             return link;
         },
         "it is a symbolic link made by another user"},
        {"a link to a folder that another user planted", true,
         [](const std::string& d) {
             const std::string link = d + "/planted-folder";
             EXPECT_EQ(::symlink(d.c_str(), link.c_str()), 0);
             EXPECT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
             fileIn(d, "precious");
             return link + "/precious";
         },
         "a folder on its way is a symbolic link made by another user"},
        {"another user's file", true,
         [](const std::string& d) {
             const std::string path = fileIn(d, "theirs");
             EXPECT_EQ(::chown(path.c_str(), 65534, 65534), 0);
             return path;
         },
         "it belongs to user 65534, not to you"},
        {"the terminal of a program without one", false,
         [](const std::string&) { return std::string("/dev/tty"); },
         "it is the terminal, and this program has none"},
        {"a socket", false,
         [](const std::string& d) {
             const std::string path = d + "/socket";
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
             return path;
         },
         "it is a socket, not a file"},
    };
    for (const Unfit& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && ::geteuid() != 0) {
            std::printf("needs root to make another user's file: %s left out\n", c.what);
            continue;
        }
        const std::string path = c.make(dir);
        const TraceRun run = probeWithTraceAt(path);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(count(run.err, "KVTDMX32:"), 1u) << run.err;
        EXPECT_NE(run.err.find("cannot open the port trace " + path + " (" + c.reason + ")"),
                  std::string::npos)
            << run.err;
    }
    // Neither the planted link's target nor the other user's file got a line.
    for (const char* name : {"precious", "theirs"}) {
        std::error_code ignored;
        EXPECT_EQ(std::filesystem::file_size(dir + "/" + name, ignored), 0u) << name;
    }
    std::filesystem::remove_all(dir);
}

// The paths a user gives on purpose still lead to the trace: through a link of one's own to a
// folder and to the file, through root's links (/dev/stderr, /proc/self), and relative ones.
TEST(TraceFileRefusalTest, LinksOfThisUsersAndTheSystemsAreFollowed) {
    const std::string dir = ::testing::TempDir() + "kvtdmx32-own-" + std::to_string(::getpid());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "/real");
    ASSERT_EQ(::symlink((dir + "/real").c_str(), (dir + "/folder").c_str()), 0);
    ASSERT_EQ(::symlink((dir + "/real/by-link").c_str(), (dir + "/file").c_str()), 0);
    const std::string relative =
        std::filesystem::relative(dir + "/real/relative", std::filesystem::current_path());
    for (const auto& [path, written] :
         {std::pair{dir + "/folder//through-folder", dir + "/real/through-folder"},
          std::pair{dir + "/file", dir + "/real/by-link"},
          std::pair{relative, dir + "/real/relative"}}) {
        SCOPED_TRACE(path);
        const TraceRun run = probeWithTraceAt(path);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err.find("KVTDMX32:"), std::string::npos) << run.err;
        std::error_code ignored;
        EXPECT_GT(std::filesystem::file_size(written, ignored), 0u);
    }
    const TraceRun run = probeWithTraceAt("/proc/self/fd/2");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.err.find("in 0x102 0xff"), std::string::npos) << run.err.substr(0, 300);
    std::filesystem::remove_all(dir);
}

TEST(TraceFileRefusalTest, NewTraceIsForThisUsersEyesOnly) {
    const std::string path =
        ::testing::TempDir() + "kvtdmx32-new-trace-" + std::to_string(::getpid());
    ::unlink(path.c_str());
    const mode_t old = ::umask(022);
    const TraceRun run = probeWithTraceAt(path);
    ::umask(old);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_GT(st.st_size, 0);
    ::unlink(path.c_str());
}

}  // namespace
