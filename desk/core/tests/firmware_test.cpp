// SPDX-License-Identifier: Apache-2.0
// LoadFirmware: the probe, the byte-by-byte copy with read-back, BytesLoaded and the file errors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "fakes/recording_card_library.h"
#include "tolva6/funktionen.h"
#include "tolva6/runtime_error.h"

namespace tolva6::testing {
namespace {

// Loads small images from disk into a recorded fake card and checks what reached the card and what
// was left in the shared values. Each test writes its image into a folder of its own, has the
// loader probe the card and copy the file, then compares the call log, the card memory,
// BytesLoaded and CardAddress. The loader works on the fixture's values and card, so whatever a
// test sets there beforehand is what the load starts from. Failures are compared as report lines.
// The last tests put FIFOs and devices in the image's place, where a plain open could block for
// good.
class FirmwareTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Process id and test name together keep tests that run at the same time, in one or
        // several processes, out of each other's folder.
        dir_ = std::filesystem::path(::testing::TempDir()) /
               ("tolva6-firmware-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        // A non-zero base makes the probe find a card. A test that wants none sets it back to 0
        // before the load.
        card.base = 256;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string image(const std::string& name, const std::vector<unsigned char>& bytes) {
        const auto path = (dir_ / name).string();
        // The stream is closed when this function returns, which flushes the bytes, so the loader
        // finds the complete file.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::string imageOfSize(std::size_t size) {
        std::vector<unsigned char> bytes(size);
        // The factor 7 is odd, so the values repeat only after 256 bytes and neighbours differ: 1,
        // 8, 15 and so on, with k = 37 giving 260, stored as 4. A byte written one place off
        // therefore shows.
        for (std::size_t k = 0; k < size; ++k) bytes[k] = static_cast<unsigned char>(k * 7 + 1);
        return image("size" + std::to_string(size) + ".bin", bytes);
    }
    // Returns the report line of the run-time error the load raised, or "".
    std::string loadError(const std::string& path) {
        // Only RuntimeError is turned into text. Another exception passes through and fails the
        // test.
        try {
            loader.LoadFirmware(path);
        } catch (const RuntimeError& error) {
            return error.reportLine();
        }
        return "";
    }

    std::filesystem::path dir_;
    ProgramValues values;
    RecordingCardLibrary card;
    // Members are built in the order of their declaration, so values and card must stand above the
    // loader that is given them.
    Funktionen loader{values, card};
};

TEST_F(FirmwareTest, ThreeBytesAreWrittenInOrderEachReadBackAtOnce) {
    // A stale count shows that the load sets BytesLoaded itself and does not add to what was
    // there.
    values.BytesLoaded = 99;
    loader.LoadFirmware(image("three.bin", {0x12, 0x34, 0x56}));
    const std::vector<CardCall> expected = {
        {"vbCardAdr", {0}},          {"vbWByte", {256, 0, 0x12}}, {"vbRByte", {256, 0}},
        {"vbWByte", {256, 1, 0x34}}, {"vbRByte", {256, 1}},       {"vbWByte", {256, 2, 0x56}},
        {"vbRByte", {256, 2}},
    };
    // The whole log is compared, one probe and then a write and a read for each of the three
    // bytes, seven calls in all. Writing the full image first and reading it back afterwards would
    // fail here.
    EXPECT_EQ(card.calls, expected);
    EXPECT_EQ(values.BytesLoaded, 3);
    EXPECT_EQ(values.CardAddress, 256);
}

TEST_F(FirmwareTest, WithoutCardTheFileIsNotOpened) {
    card.base = 0;
    values.CardAddress = 352;
    values.BytesLoaded = 5;
    // The path does not exist, so trying to open it would give error 53. The empty report shows
    // that the load ended after the probe.
    EXPECT_EQ(loadError((dir_ / "missing.bin").string()), "");
    // The 352 and 5 set above are gone: a probe without a card resets both values instead of
    // keeping those of an earlier load.
    EXPECT_EQ(values.CardAddress, 0);
    EXPECT_EQ(values.BytesLoaded, 0);
    EXPECT_EQ(card.calls.size(), 1u);
}

TEST_F(FirmwareTest, EmptyImageWritesNothingAndKeepsTheProbePattern) {
    loader.LoadFirmware(image("empty.bin", {}));
    EXPECT_EQ(card.calls.size(), 1u);
    EXPECT_EQ(values.BytesLoaded, 0);
    // An image of at least one byte would replace this cell, since copying starts at offset 0.
    // With no bytes to copy, what the probe left there stays.
    EXPECT_EQ(card.memory[0], 0xAA);
}

TEST_F(FirmwareTest, ImagesUpTo32767BytesLoadCompletely) {
    // 32767 is the largest 16-bit signed value and so the longest image that loads. One byte more
    // is the overflow case of the next test.
    for (std::size_t size : {32766u, 32767u}) {
        // Both sizes share one card, so the log and memory are emptied to keep the first image's
        // traces out of the second check.
        card.calls.clear();
        card.memory.fill(0);
        loader.LoadFirmware(imageOfSize(size));
        EXPECT_EQ(values.BytesLoaded, static_cast<int>(size));
        // One probe plus a write and a read per byte: 65533 calls for 32766 bytes and 65535 for
        // 32767.
        EXPECT_EQ(card.calls.size(), 1 + 2 * size);
        EXPECT_EQ(card.memory[size - 1], static_cast<unsigned char>((size - 1) * 7 + 1));
        EXPECT_EQ(card.calls.back(), (CardCall{"vbRByte", {256, static_cast<int>(size - 1)}}));
    }
}

TEST_F(FirmwareTest, ImageOf32768BytesOverflowsBeforeAnyWrite) {
    values.BytesLoaded = 12;
    EXPECT_EQ(loadError(imageOfSize(32768)), "Laufzeitfehler '6': Überlauf");
    // The single call is the probe. The length is checked after it but before the first byte is
    // written, so the card address is set while the count is already back at 0.
    EXPECT_EQ(card.calls.size(), 1u);
    EXPECT_EQ(values.BytesLoaded, 0);
    EXPECT_EQ(values.CardAddress, 256);
}

TEST_F(FirmwareTest, MissingFileOrFolderIsARunTimeErrorNamingThePath) {
    const std::string missing = (dir_ / "KVTDMX12.BIN").string();
    EXPECT_EQ(loadError(missing), "Laufzeitfehler '53': Datei nicht gefunden: " + missing);
    // The folder exists, so this is an access error (75) and not a missing file (53).
    EXPECT_EQ(loadError(dir_.string()),
              "Laufzeitfehler '75': Fehler beim Zugriff auf Pfad/Datei: " + dir_.string());
    EXPECT_EQ(card.writtenAddresses(), std::vector<int>{});
}

TEST_F(FirmwareTest, FifoOrDeviceAtTheImagesNameIsAnAccessErrorWithoutWaiting) {
    // Nobody ever writes into the FIFO: an open that waits for a writer would hang the desk here.
    const std::string fifo = (dir_ / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Reading /dev/zero never reaches an end, so a load that read until end of file would not
    // return. The FIFO covers the other way to get stuck, in the open itself.
    for (const std::string& path : {fifo, std::string("/dev/zero")}) {
        EXPECT_EQ(loadError(path),
                  "Laufzeitfehler '75': Fehler beim Zugriff auf Pfad/Datei: " + path);
    }
    EXPECT_EQ(card.writtenAddresses(), std::vector<int>{});
    EXPECT_EQ(values.BytesLoaded, 0);
}

TEST_F(FirmwareTest, FifoAtTheImagesNameIsNeverOpened) {
    // Opening a FIFO for reading lets a writer waiting in its open go on: a device's or FIFO's
    // open is an event of its own, which a refused image must not set off.
    const std::string fifo = (dir_ / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::atomic<bool> writerOpened{false};
    std::thread writer([&] {
        // This open blocks until somebody opens the reading end, so the flag below turns true only
        // if a reader came.
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        writerOpened = true;
        ::close(fd);
    });
    // Gives the writer time to reach its blocking open before the load runs. The second pause
    // gives a writer that was let go time to set the flag.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(loadError(fifo), "Laufzeitfehler '75': Fehler beim Zugriff auf Pfad/Datei: " + fifo);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Checked before the test itself opens the reading end, which sets the flag too. EXPECT
    // carries on after a failure, so the thread is still released and joined; destroying a
    // joinable std::thread would end the whole test program.
    EXPECT_FALSE(writerOpened) << "the load opened the FIFO";
    // Let the writer go.
    ::close(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
    // Must follow the open of the reading end, or it would wait for a writer that is still
    // blocked.
    writer.join();
}

TEST_F(FirmwareTest, ImageSwappedForAFifoWhileTheDeskStartsNeverHangsTheLoad) {
    const std::string name = image("KVTDMX12.BIN", {1, 2, 3});
    const std::string other = (dir_ / "swap").string();
    ASSERT_EQ(::mkfifo(other.c_str(), 0600), 0);
    std::atomic<bool> done{false};
    std::atomic<bool> hung{false};
    // The start time of the load now running, or 0 between loads, so that the swapper does not
    // take a pause between two loads for a hang.
    std::atomic<std::int64_t> loadStartedNs{0};
    auto nowNs = [] {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    // Swaps the image and the FIFO back and forth; a load stuck in an open is let go by opening
    // the FIFO's other end, and counted.
    std::thread swapper([&] {
        while (!done) {
            ::renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE);
            const std::int64_t started = loadStartedNs;
            // Two seconds, in nanoseconds, on the steady clock, which changes of the system time
            // do not affect.
            if (started != 0 && nowNs() - started > 2'000'000'000) {
                hung = true;
                // Either name may hold the FIFO at this moment, so both are tried. Opening a FIFO
                // for writing with O_NONBLOCK fails at once when nobody reads, and otherwise lets
                // the waiting reader go on.
                for (const auto& path : {name, other}) {
                    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
                    if (fd >= 0) ::close(fd);
                }
            }
        }
    });
    int loaded = 0;
    for (int i = 0; i < 3000 && !hung; ++i) {
        loadStartedNs = nowNs();
        const std::string error = loadError(name);
        loadStartedNs = 0;
        // The exchange is atomic, so the name always exists: a load either gets the full three
        // bytes or is refused with error 75. Error 53 or a partial count would fail.
        if (error.empty()) {
            ++loaded;
            EXPECT_EQ(values.BytesLoaded, 3);
        } else {
            EXPECT_EQ(error, "Laufzeitfehler '75': Fehler beim Zugriff auf Pfad/Datei: " + name);
        }
    }
    // The swapper loops until this is set, so it has to come before the join.
    done = true;
    swapper.join();
    EXPECT_FALSE(hung) << "a load waited in the open of a FIFO";
    // Guards against a run in which the FIFO was met every time and the successful path was never
    // tested.
    EXPECT_GT(loaded, 0);
}

TEST_F(FirmwareTest, ShorterSecondImageKeepsTheFirstImagesTail) {
    loader.LoadFirmware(image("long.bin", {1, 2, 3, 4, 5}));
    loader.LoadFirmware(image("short.bin", {9, 8}));
    // The second load replaces only offsets 0 and 1. Cells 2 to 4 keep 3, 4, 5 from the first
    // image, and the sixth was never written. BytesLoaded counts the last image alone.
    EXPECT_EQ(std::vector<int>(card.memory.begin(), card.memory.begin() + 6),
              (std::vector<int>{9, 8, 3, 4, 5, 0}));
    EXPECT_EQ(values.BytesLoaded, 2);
}

}  // namespace
}  // namespace tolva6::testing
