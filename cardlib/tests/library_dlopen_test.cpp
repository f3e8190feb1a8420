// SPDX-License-Identifier: Apache-2.0
// Loads the built library by file name, as any program would, and checks its five functions
// and the port trace they write on the empty bus.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <memory>
#include <string>

#include "kvt/testing/loaded_card_library.h"
#include "kvt/testing/port_trace_reader.h"

namespace {

// Upper halves full of junk: only the low 16 bits of each slot may count.
constexpr std::int32_t junk(std::uint16_t low) {
    return static_cast<std::int32_t>(0xDEAD0000u | low);
}

class LibraryTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        trace_ = std::make_unique<kvt::testing::PortTraceReader>(::testing::TempDir() +
                                                                 "kvtdmx32-dlopen-trace.txt");
        std::remove(trace_->path().c_str());
        // Read by the library at its first call; must not point at real hardware.
        ::setenv("KVTDMX32_TRACE", trace_->path().c_str(), 1);
        ::unsetenv("KVTDMX32_HARDWARE");
        // Looks each of the five functions up by name; throws when one is missing.
        ASSERT_NO_THROW(library_ =
                            std::make_unique<kvt::testing::LoadedCardLibrary>(KVT_LIBRARY_PATH));
    }
    static void TearDownTestSuite() { ::unsetenv("KVTDMX32_TRACE"); }

    static std::string newTrace() { return trace_->fresh(); }

    void SetUp() override {
        ASSERT_NE(library_, nullptr);
        newTrace();
    }

    static inline std::unique_ptr<kvt::testing::LoadedCardLibrary> library_;
    static inline std::unique_ptr<kvt::testing::PortTraceReader> trace_;
};

TEST_F(LibraryTest, ProbeOnEmptyBusReturnsZeroAfterTwelveWritesAndFourReads) {
    auto vbCardAdr = library_->vbCardAdr;
    EXPECT_EQ(vbCardAdr(junk(0)), 0);
    EXPECT_EQ(newTrace(),
              "out 0x100 0x00\nout 0x101 0x00\nout 0x102 0xaa\nin 0x102 0xff\n"
              "out 0x120 0x00\nout 0x121 0x00\nout 0x122 0xaa\nin 0x122 0xff\n"
              "out 0x140 0x00\nout 0x141 0x00\nout 0x142 0xaa\nin 0x142 0xff\n"
              "out 0x160 0x00\nout 0x161 0x00\nout 0x162 0xaa\nin 0x162 0xff\n");
}

TEST_F(LibraryTest, WriteUsesOnlyTheLowHalvesOfItsSlots) {
    auto vbWByte = library_->vbWByte;
    EXPECT_EQ(vbWByte(junk(0x100), junk(0x3F5), junk(0x1FF)), 0);
    EXPECT_EQ(newTrace(), "out 0x100 0xf5\nout 0x101 0x03\nout 0x102 0xff\n");
    // A base slot whose low half is 0x100 addresses 0x100 even with the upper half all ones.
    EXPECT_EQ(vbWByte(static_cast<std::int32_t>(0xFFFF0100u), 1024, 7), 0);
    EXPECT_EQ(newTrace(), "out 0x100 0x00\nout 0x101 0x04\nout 0x102 0x07\n");
}

TEST_F(LibraryTest, ReadOfTheEmptyBusIs255) {
    auto vbRByte = library_->vbRByte;
    EXPECT_EQ(vbRByte(junk(0x140), junk(1017)), 255);
    EXPECT_EQ(newTrace(), "out 0x140 0xf9\nout 0x141 0x03\nin 0x142 0xff\n");
}

TEST_F(LibraryTest, StartAndStopReturnTheirPortsAndTouchOnePortEach) {
    auto vbDMXStart = library_->vbDMXStart;
    auto vbDMXStop = library_->vbDMXStop;
    EXPECT_EQ(vbDMXStart(junk(0x100)), 259);
    EXPECT_EQ(vbDMXStop(junk(0x100)), 256);
    EXPECT_EQ(newTrace(), "in 0x103 0xff\nout 0x100 0x00\n");
}

TEST_F(LibraryTest, NothingButTheFiveFunctionsIsExported) {
    for (const char* hidden :
         {"_ZN3kvt9probeCardERNS_9PortSpaceE", "_ZN3kvt16libraryPortSpaceEv"}) {
        EXPECT_EQ(::dlsym(library_->handle(), hidden), nullptr) << hidden;
    }
}

}  // namespace
