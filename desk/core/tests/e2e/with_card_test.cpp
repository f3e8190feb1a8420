// SPDX-License-Identifier: Apache-2.0
// The desk's core on the real KVTDMX32 with a virtual card plugged in by kvtcard: what reaches
// the card is read from the library's port trace and from the card's memory with kvtcard peek.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "card_trace.h"
#include "desk_fixture.h"
#include "kvt/testing/eventually.h"
#include "kvt/testing/plugged_card.h"
#include "report_line_of.h"
#include "tolva6/funktionen.h"
#include "tolva6/kvtdmx32_library.h"
#include "tolva6/tolva6_form.h"

namespace tolva6::testing {
namespace {

using kvt::testing::eventually;
using kvt::testing::kKvtcard;
using kvt::testing::PluggedCard;

// Builds the expected port accesses as CardOps, drives desk events or LoadFirmware, and compares
// what the library did with that list and with the cells left in the card. A test starts with
// plugIn(), which replaces the card, waits until the library sees the new one and empties the
// trace. The trace file is shared by the whole process and fresh() hands out only what was
// appended since its last call, so where fresh() is called decides which accesses a comparison
// covers. The helpers above the fixture spell probes, images and cell contents in the decimal text
// that CardTrace and kvtcard peek give.
const std::string kTracePath =
    ::testing::TempDir() + "tolva6-with-card-" + std::to_string(::getpid()) + "-trace.txt";

// The library reads its environment at its first port access, so this comes first.
class TraceEnvironment : public ::testing::Environment {
  public:
    // Clears an inherited hardware setting too, so the environment of the calling shell does not
    // decide what the run talks to.
    void SetUp() override {
        std::filesystem::remove(kTracePath);
        ::setenv("KVTDMX32_TRACE", kTracePath.c_str(), 1);
        ::unsetenv("KVTDMX32_HARDWARE");
    }
    void TearDown() override { std::filesystem::remove(kTracePath); }
};
// Registered during static initialisation, before the tests run, so SetUp precedes the first
// library call. GoogleTest takes ownership of the object and deletes it.
const auto* const kTraceEnvironment = ::testing::AddGlobalTestEnvironment(new TraceEnvironment);

using Patch = std::array<std::int16_t, kChannels>;

// The desk on the real library; images of 40 bytes (0x12) and 7 bytes (0x16).
struct CardDesk : BasicDesk<Kvtdmx32Library> {
    // The directory decides which build of the library is loaded; the missing-export test passes
    // one whose library lacks vbDMXStart.
    explicit CardDesk(const std::string& libraryDirectory = KVT_PROGRAM_DIR)
        : BasicDesk(libraryDirectory) {}
};

// Blank-separated numbers as kvtcard peek prints them.
std::string numbers(const std::vector<int>& values) {
    std::string out;
    // The blank goes in only once something is there: {60, 0} gives "60 0" and an empty vector
    // gives "", with no blank at either end to upset a comparison.
    for (int v : values) out += (out.empty() ? "" : " ") + std::to_string(v);
    return out;
}
// The parentheses matter: braces would build a vector of the two numbers. The text is decimal, so
// repeated(0x12, 3) is "18 18 18".
std::string repeated(int value, int count) { return numbers(std::vector<int>(count, value)); }

// A probe writes 170 to cell 0 and reads it back. The pattern stays in the cell until an image
// overwrites it, which the tests of failed loads rely on.
CardOps probeOps(int probes) {
    CardOps ops;
    for (int n = 0; n < probes; ++n) ops.insert(ops.end(), {"W 0 170", "R 0"});
    return ops;
}
// Loading reads each byte back right after writing it, so an image takes two entries per byte: 80
// for the 40-byte one.
CardOps imageOps(int length, int fill) {
    CardOps ops;
    for (int k = 0; k < length; ++k) {
        ops.push_back("W " + std::to_string(k) + " " + std::to_string(fill));
        ops.push_back("R " + std::to_string(k));
    }
    return ops;
}
void append(CardOps& ops, const CardOps& more) { ops.insert(ops.end(), more.begin(), more.end()); }

// Members are destroyed in reverse order, so the card goes before the trace reader.
class WithCardTest : public ::testing::Test {
  protected:
    // 32752 still fits a positive 16-bit address and lies well above 1535, the last cell written
    // at start-up.
    static constexpr int kMarkAddress = 0x7FF0;

    // A fresh card of that type at 0x100, and a library that already sees it.
    void plugIn(int typeCode = 128) {
        // The old card must be gone first: make_unique runs before the assignment, so without the
        // reset two cards would claim 0x100 at once.
        card_.reset();
        card_ = std::make_unique<PluggedCard>("0x100", typeCode);
        ASSERT_TRUE(card_->plugged()) << card_->log();
        // The library looks at its bases again every few tens of milliseconds: until then a card
        // just pulled out still answers. A mark poked into the new one shows when it is through.
        Kvtdmx32Library library(KVT_PROGRAM_DIR);
        card_->poke(kMarkAddress, {0x5A});
        ASSERT_TRUE(eventually([&] {
            return library.vbCardAdr(0) == 256 && library.vbRByte(256, kMarkAddress) == 0x5A;
        }));
        // Puts the cell back to 0, then drops the probes and reads made while waiting, so a test's
        // first fresh() begins with its own accesses.
        card_->poke(kMarkAddress, {0});
        trace_.fresh();
    }
    PluggedCard& card() { return *card_; }

    CardTrace trace_{kTracePath};
    std::unique_ptr<PluggedCard> card_;
};

TEST_F(WithCardTest, OneInitialisationWritesInOrderAndLeavesTheOtherCellsAlone) {
    plugIn(128);
    // Fills the neighbours of the seven parameter cells 1008 to 1014 with distinct numbers, so a
    // write that runs too far shows. 1017 is left out because the type code is read from there.
    card().poke(1015, {11, 12});
    card().poke(1018, {13, 14, 15, 16, 17, 18});
    // Non-zero slots make the clearing visible; on a fresh card a skipped slot could pass
    // unnoticed.
    card().poke(1024, std::vector<int>(512, 200));
    CardDesk desk;
    desk.load();

    // Two probes come from start-up itself and one from loading the image, since a single
    // LoadFirmware call probes once.
    CardOps expected = probeOps(3);
    append(expected, imageOps(40, 0x12));
    append(expected, {"start", "R 1017"});
    const int parameters[] = {60, 0, 30, 100, 0, 0, 0};
    for (int i = 0; i < 7; ++i) {
        expected.push_back("W " + std::to_string(1008 + i) + " " + std::to_string(parameters[i]));
    }
    // The 512 slots are cleared in two interleaved halves: 1024, 1280, 1025, 1281 and so on up to
    // 1279, 1535. A plain ascending loop would fail here although the cells end up the same.
    for (int i = 0; i < 256; ++i) {
        expected.push_back("W " + std::to_string(1024 + i) + " 0");
        expected.push_back("W " + std::to_string(1280 + i) + " 0");
    }
    expected.push_back("start");
    EXPECT_EQ(trace_.fresh(), expected);

    EXPECT_EQ(card().peek(1008, 7), "60 0 30 100 0 0 0");
    // 1017 holds the type code the card presents; the rest keep what they held.
    EXPECT_EQ(card().peek(1015, 9), "11 12 128 13 14 15 16 17 18");
    EXPECT_EQ(card().peek(1024, 512), repeated(0, 512));
    EXPECT_NE(card().status().find("output: running"), std::string::npos);
}

TEST_F(WithCardTest, TypeCodesChooseNameCaptionTitleAndImages) {
    struct Case {
        int code;
        const char* name;
        const char* title;
        std::string image;  // card memory 0..39 afterwards
    };
    const std::string first = repeated(0x12, 40);
    // For type 1 the 7-byte image lands on top of the 40-byte one, so 40 - 7 = 33 bytes of the
    // first remain. The title then reports the last load, 7 bytes.
    const std::string both = repeated(0x16, 7) + " " + repeated(0x12, 33);
    const Case cases[] = {
        {128, "K40B-LC KVT Internet Karte", "KVT DMX-512 PC-Karte:  40 Bytes geladen", first},
        {1, "K40B KVT Profi-Karte", "KVT DMX-512 PC-Karte:  7 Bytes geladen", both},
        {0, "unbekannt....", "KVT DMX-512 PC-Karte:  40 Bytes geladen", first},
        {255, "unbekannt....", "KVT DMX-512 PC-Karte:  40 Bytes geladen", first},
    };
    for (const Case& c : cases) {
        plugIn(c.code);
        CardDesk desk;
        desk.load();
        ASSERT_EQ(desk.platform.boxes.size(), 1u) << c.code;
        EXPECT_EQ(desk.platform.boxes[0].text,
                  std::string("Karten-Adresse =  256\rDMX-Kartentyp =  ") + c.name);
        EXPECT_EQ(desk.platform.boxes[0].title, c.title);
        EXPECT_EQ(desk.controls.caption,
                  std::string(c.name) + " als Demo-Lichtsteuerpult mit Patching");
        EXPECT_EQ(card().peek(0, 40), c.image) << c.code;
        // The second image goes in after the type code was read, and only for type 1.
        CardOps opening = probeOps(3);
        append(opening, imageOps(40, 0x12));
        append(opening, {"start", "R 1017"});
        if (c.code == 1) {
            append(opening, probeOps(1));
            append(opening, imageOps(7, 0x16));
        }
        const CardOps ops = trace_.fresh();
        // Has to stop the test when the trace is too short, because the range built next would run
        // past the end of ops.
        ASSERT_GE(ops.size(), opening.size());
        EXPECT_EQ(CardOps(ops.begin(), ops.begin() + static_cast<long>(opening.size())), opening)
            << c.code;
        // After the opening come 7 parameters, 512 cleared slots and the final start. For type 128
        // that is 6 + 80 + 2 = 88 opening entries and 608 in all; type 1 adds 2 + 14 and reaches
        // 624.
        EXPECT_EQ(ops.size(), opening.size() + 7 + 512 + 1) << c.code;
    }
}

TEST_F(WithCardTest, TicksDuringStartUpWriteTo1023AndRunWhileTheMessageIsOpen) {
    plugIn(128);
    // Starts at 99 so that the 0 written by a tick can be told from an untouched cell.
    card().poke(1023, {99});
    CardDesk desk;
    // desk.tick() delivers only while the timer is enabled, so the single tick expected before the
    // box also shows that the timer was already running at that point of start-up.
    desk.platform.duringDoEvents = [&] { desk.tick(); };
    CardOps beforeBox;
    CardOps duringBox;
    std::string cellDuringBox;
    desk.platform.whileBoxOpen = [&](const ShownBox&) {
        // The first fresh() takes everything up to the box and the second only the tick sent while
        // it is open; swapping or dropping one would mix the two lists.
        beforeBox = trace_.fresh();
        desk.tick();
        duringBox = trace_.fresh();
        cellDuringBox = card().peek(1023);
    };
    desk.load();

    // The patch is still 0: all six values of a tick go to the byte below channel 1.
    const CardOps tick = {"stop",     "W 1023 0", "W 1023 0", "W 1023 0",
                          "W 1023 0", "W 1023 0", "W 1023 0", "start"};
    CardOps expected = probeOps(3);
    append(expected, imageOps(40, 0x12));
    expected.push_back("start");
    append(expected, tick);
    expected.push_back("R 1017");
    EXPECT_EQ(beforeBox, expected);
    EXPECT_EQ(duringBox, tick);
    EXPECT_EQ(cellDuringBox, "0");
    // The patch is filled in after the box closes. A channel's cell is 1023 + patch, so patch 0
    // meant 1023 and channel 1 is now 1024.
    EXPECT_EQ(desk.form.values().Patch, (Patch{1, 2, 3, 4, 5, 6}));
}

TEST_F(WithCardTest, LevelsReachThePatchedSlotsAsDmxValues) {
    plugIn(128);
    CardDesk desk;
    desk.load();
    struct Round {
        std::array<int, kChannels> levels;
        const char* values;
    };
    // Scaled by 2.55, exact halves go both ways: 50 (127.5) gives 127 but 70 (178.5) gives 179,
    // and 90 (229.5) gives 229 but 30 (76.5) gives 77. A change to plain rounding in either
    // direction breaks this table.
    const Round rounds[] = {
        {{0, 1, 2, 10, 25, 30}, "0 3 5 26 64 77"},
        {{50, 70, 75, 90, 99, 100}, "127 179 191 229 252 255"},
    };
    for (const Round& round : rounds) {
        for (int i = 0; i < kChannels; ++i) desk.moveFader(i, round.levels[i]);
        desk.tick();
        EXPECT_EQ(card().peek(1024, 6), round.values);
    }
    // Up skips 2..6 to 7, then 8: fader 1's value moves to channel 8, its old slot keeps the
    // last value written there.
    desk.event(&Tolva6Form::PATCH_KeyDown, 0, kKeyUp, 0);
    desk.event(&Tolva6Form::PATCH_KeyDown, 0, kKeyUp, 0);
    ASSERT_EQ(desk.form.values().Patch[0], 8);
    desk.tick();
    EXPECT_EQ(card().peek(1024, 8), "127 179 191 229 252 255 0 127");
}

TEST_F(WithCardTest, StopStopsTheCardAndStartResumesTheNextTick) {
    plugIn(128);
    CardDesk desk;
    desk.load();
    // Fader index 2 is patched to channel 3, hence cell 1023 + 3 = 1026.
    desk.moveFader(2, 50);
    desk.tick();
    EXPECT_EQ(card().peek(1026), "127");
    trace_.fresh();

    desk.event(&Tolva6Form::DMXSTOP_CLICK);
    EXPECT_EQ(trace_.fresh(), CardOps{"stop"});
    EXPECT_FALSE(desk.controls.timerEnabled);
    EXPECT_TRUE(
        eventually([&] { return card().status().find("output: stopped") != std::string::npos; }));
    // Moved while the timer is off, so the new level waits in the fader. The later tick() does
    // nothing unless DMXSTART_Click turned the timer on again, which is what reading 229 proves.
    desk.moveFader(2, 90);

    desk.event(&Tolva6Form::DMXSTART_Click);
    EXPECT_NE(card().status().find("output: running"), std::string::npos);
    desk.tick();
    EXPECT_EQ(card().peek(1026), "229");
}

// An image whose byte k is (7k + 3) mod 256, so that shifted or dropped bytes show.
std::string writeImage(const std::string& name, int length, int salt = 3) {
    const std::string path =
        ::testing::TempDir() + "tolva6-" + std::to_string(::getpid()) + "-" + name;
    std::ofstream out(path, std::ios::binary);
    // With salt 3 the bytes begin 3, 10, 17; with salt 200 byte 8 is 256 and wraps to 0. Binary
    // mode keeps the bytes from being translated.
    for (int k = 0; k < length; ++k) out.put(static_cast<char>((7 * k + salt) & 0xFF));
    return path;
}
// Has to use the same formula as writeImage, since it gives the text peek should print for that
// file.
std::string imageText(int length, int salt = 3) {
    std::vector<int> bytes;
    for (int k = 0; k < length; ++k) bytes.push_back((7 * k + salt) & 0xFF);
    return numbers(bytes);
}

TEST_F(WithCardTest, ImagesOfEverySizeLoadByteForByteOrNotAtAll) {
    const std::string missing = ::testing::TempDir() + "tolva6-no-such-image.BIN";
    struct Case {
        int length;  // -1: no such file
        const char* error;
        int bytesLoaded;
    };
    // 32767 is the largest 16-bit signed count and still loads; one byte more raises the overflow
    // error before any image byte reaches the card.
    const Case cases[] = {
        {0, "", 0},
        {3, "", 3},
        {32766, "", 32766},
        {32767, "", 32767},
        {32768, "Laufzeitfehler '6': Überlauf", 0},
        {-1, "missing", 0},
    };
    for (const Case& c : cases) {
        plugIn(128);
        const int size = c.length < 0 ? 0 : c.length;
        // The cell after the image must keep what it held.
        card().poke(size < 32768 ? size : 5, {77});
        const std::string path = c.length < 0 ? missing : writeImage("image.BIN", c.length);
        ProgramValues values;
        // A value no case expects, so a result of 0 must have been set by LoadFirmware, on its
        // error paths too.
        values.BytesLoaded = 99;
        Kvtdmx32Library library(KVT_PROGRAM_DIR);
        Funktionen funktionen(values, library);
        const std::string error = errorOf([&] { funktionen.LoadFirmware(path); });
        const std::string expectedError =
            c.length < 0 ? "Laufzeitfehler '53': Datei nicht gefunden: " + missing : c.error;
        EXPECT_EQ(error, expectedError) << c.length;
        EXPECT_EQ(values.BytesLoaded, c.bytesLoaded) << c.length;
        EXPECT_EQ(values.CardAddress, 256);

        const CardOps ops = trace_.fresh();
        const bool loads = expectedError.empty();
        // Two entries for the probe and two per byte: 3 bytes make 8, 32767 bytes make 65536.
        ASSERT_EQ(ops.size(), 2u + (loads ? 2u * static_cast<unsigned>(size) : 0u)) << c.length;
        EXPECT_EQ(CardOps(ops.begin(), ops.begin() + 2), probeOps(1));
        if (c.length == 3) {
            EXPECT_EQ(CardOps(ops.begin() + 2, ops.end()),
                      (CardOps{"W 0 3", "R 0", "W 1 10", "R 1", "W 2 17", "R 2"}));
        }
        if (loads && size > 0) {
            // Compared as one flag: a mismatch of 32767 numbers is no message to read.
            EXPECT_TRUE(card().peek(0, size + 1) == imageText(size) + " 77") << c.length;
        } else {
            EXPECT_EQ(card().peek(0), "170") << "only the probe's pattern, " << c.length;
            if (c.length == 32768) {
                EXPECT_EQ(card().peek(5), "77");
            }
        }
        if (c.length >= 0) std::filesystem::remove(path);
    }
}

TEST_F(WithCardTest, ShorterSecondImageKeepsTheFirstOnesTail) {
    plugIn(128);
    const std::string longer = writeImage("long.BIN", 100, 3);
    const std::string shorter = writeImage("short.BIN", 10, 200);
    ProgramValues values;
    Kvtdmx32Library library(KVT_PROGRAM_DIR);
    Funktionen funktionen(values, library);
    funktionen.LoadFirmware(longer);
    funktionen.LoadFirmware(shorter);
    EXPECT_EQ(values.BytesLoaded, 10);
    // The 10-byte text is a prefix of the 100-byte one, so cutting its length leaves " 73 80 ..."
    // with the leading blank that joins the two parts.
    const std::string firstTail = imageText(100).substr(imageText(10).size());
    EXPECT_EQ(card().peek(0, 100), imageText(10, 200) + firstTail);
    std::filesystem::remove(longer);
    std::filesystem::remove(shorter);
}

TEST_F(WithCardTest, MissingExportEndsStartUpAtTheFirstStartWithTheImageIn) {
    plugIn(128);
    CardDesk desk(KVT_WITHOUT_DMXSTART_DIR);
    desk.load();
    EXPECT_EQ(desk.platform.runtimeErrors,
              std::vector<std::string>{
                  "Laufzeitfehler '453': DLL-Einsprungpunkt vbDMXStart in libKVTDMX32.so nicht "
                  "gefunden"});
    EXPECT_TRUE(desk.platform.boxes.empty());
    EXPECT_TRUE(desk.form.ended());
    EXPECT_FALSE(desk.controls.timerEnabled);
    EXPECT_EQ(desk.form.values().Patch, (Patch{0, 0, 0, 0, 0, 0}));
    // The list ends with the image: the missing function is noticed when it is first called, so
    // neither a start nor the type code read follows.
    CardOps expected = probeOps(3);
    append(expected, imageOps(40, 0x12));
    EXPECT_EQ(trace_.fresh(), expected);
    EXPECT_EQ(card().peek(0, 40), repeated(0x12, 40));
}

TEST_F(WithCardTest, NoCardShowsOneQuestionDisablesBothItemsAndCallsNothingMore) {
    plugIn(128);
    card_->pullOut();
    Kvtdmx32Library library(KVT_PROGRAM_DIR);
    // Waits for the library to notice the removal. An address other than 0 after the time limit
    // means a card at one of its bases still answers.
    if (!eventually([&] { return library.vbCardAdr(0) == 0; })) {
        // Without a bus of its own the test shares the user's cards.
        GTEST_SKIP() << "another program's virtual card is plugged in: "
                     << kvt::testing::runToEnd(kKvtcard, {"status"}).out;
    }
    trace_.fresh();

    CardDesk desk;
    // Stays -1 if no box opens, so the count below cannot match by accident.
    int linesWhileOpen = -1;
    desk.platform.whileBoxOpen = [&](const ShownBox&) {
        // Two probes: four accesses at each of the four bases.
        std::ifstream in(kTracePath);
        linesWhileOpen = 0;
        for (std::string line; std::getline(in, line);) ++linesWhileOpen;
    };
    // Counts raw trace lines because CardTrace drops accesses outside its one base, while a probe
    // without a card tries all four.
    const auto linesNow = [&] {
        std::ifstream in(kTracePath);
        int n = 0;
        for (std::string line; std::getline(in, line);) ++n;
        return n;
    };
    const int before = linesNow();
    desk.load();
    ASSERT_EQ(desk.platform.boxes.size(), 1u);
    EXPECT_EQ(desk.platform.boxes[0].style, MessageStyle::Question);
    EXPECT_EQ(desk.platform.boxes[0].title, "KVT DMX-512 PC-Karte");
    EXPECT_FALSE(desk.controls.enabled[MenuItem::DMXSTART]);
    EXPECT_FALSE(desk.controls.enabled[MenuItem::DMXSTOP]);
    EXPECT_EQ(linesWhileOpen - before, 2 * 4 * 4);
    // F5, F6 and a stray tick reach nothing.
    desk.event(&Tolva6Form::DMXSTART_Click);
    desk.event(&Tolva6Form::DMXSTOP_CLICK);
    // Sent directly, not through desk.tick(), which would hold it back while the timer is off and
    // leave the handler untested.
    desk.event(&Tolva6Form::AutoXMit_Timer);
    EXPECT_EQ(desk.platform.beeps, 1);
    EXPECT_EQ(linesNow(), linesWhileOpen);
}

}  // namespace
}  // namespace tolva6::testing
