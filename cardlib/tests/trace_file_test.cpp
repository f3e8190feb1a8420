// SPDX-License-Identifier: Apache-2.0
// A port trace that cannot be written never holds up or ends the calling program: the library's
// calls return, the lines are dropped and that is said once on stderr.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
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

}  // namespace
