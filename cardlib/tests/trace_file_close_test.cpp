// SPDX-License-Identifier: Apache-2.0
// A trace whose close fails says so once on stderr: the system may only then report that lines
// it had taken could not be written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "kvtdmx32/tracing_port_space.h"

namespace {

// The descriptor of this process open on path, or -1.
int descriptorOf(const std::filesystem::path& path) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(entry.path(), ec) == path)
            return std::stoi(entry.path().filename().string());
    }
    return -1;
}

TEST(TraceFileClose, AFailedCloseIsSaidOnce) {
    const std::filesystem::path path =
        ::testing::TempDir() + "kvtdmx32-close-" + std::to_string(::getpid()) + ".txt";
    std::optional<kvt::TraceFile> trace(std::in_place, path.string());
    ASSERT_TRUE(trace->isOpen()) << trace->error();
    const int fd = descriptorOf(std::filesystem::canonical(path));
    ASSERT_GE(fd, 0);

    // Captured first: the capture's own file must not be given the number closed below.
    ::testing::internal::CaptureStderr();
    ::close(fd);  // so that the trace's own close fails
    trace.reset();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "KVTDMX32: the port trace " + path.string() +
                       " could not be closed (Bad file descriptor); its last lines may be lost\n");
    std::filesystem::remove(path);
}

TEST(TraceFileClose, AGoodCloseSaysNothing) {
    const std::string path =
        ::testing::TempDir() + "kvtdmx32-close-ok-" + std::to_string(::getpid()) + ".txt";
    ::testing::internal::CaptureStderr();
    {
        kvt::TraceFile trace(path);
        ASSERT_TRUE(trace.isOpen());
        trace.appendLine("out 0x100 0x00\n", 15);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    std::filesystem::remove(path);
}

}  // namespace
