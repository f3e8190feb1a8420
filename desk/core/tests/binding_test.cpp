// SPDX-License-Identifier: Apache-2.0
// The binding of the card library: found in the program's directory, bound per function at its
// first call, and reported as a run-time error when the file or an export is missing.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "desk_fixture.h"
#include "report_line_of.h"
#include "tolva6/kvtdmx32_library.h"

namespace tolva6::testing {
namespace {

// Binds real library files from several directories and compares the error text, or the returned
// values, of the first calls. Constructing the library object loads nothing, so each failure shows
// only when a function is called. One test runs the same failure through the form's start-up.
TEST(BindingTest, MissingLibraryIsError53AtTheFirstCall) {
    const auto empty = std::filesystem::path(::testing::TempDir()) / "tolva6-no-library";
    std::filesystem::create_directories(empty);
    Kvtdmx32Library library(empty.string());
    EXPECT_EQ(errorOf([&] { library.vbCardAdr(0); }),
              "Laufzeitfehler '53': Datei nicht gefunden: libKVTDMX32.so");
    // Every later call fails the same way.
    EXPECT_EQ(errorOf([&] { library.vbDMXStop(256); }),
              "Laufzeitfehler '53': Datei nicht gefunden: libKVTDMX32.so");
}

TEST(BindingTest, LibraryFileThatDoesNotLoadIsError48NamingIt) {
    const auto dir = std::filesystem::path(::testing::TempDir()) / "tolva6-broken-library";
    std::filesystem::create_directories(dir);
    // The file exists but dlopen rejects it, and that existence is what selects error 48 over 53.
    std::ofstream(dir / "libKVTDMX32.so") << "not a shared library";
    Kvtdmx32Library library(dir.string());
    EXPECT_EQ(
        errorOf([&] { library.vbCardAdr(0); }),
        "Laufzeitfehler '48': Fehler beim Laden der DLL: " + (dir / "libKVTDMX32.so").string());
    std::filesystem::remove_all(dir);
}

TEST(BindingTest, StartUpWithoutTheLibraryReportsAndStopsBeforeTheWindow) {
    ControlsModel controls;
    ScriptedPlatform platform;
    Kvtdmx32Library library("/nonexistent/tolva6");
    Tolva6Form form(controls, platform, library);
    controls.form = &form;
    // Form_Load computes the levels first and then probes the card, which throws before fillPatch
    // runs; hence the patch is still all zeros below.
    form.dispatch([&] { form.Form_Load(); });
    EXPECT_EQ(
        platform.runtimeErrors,
        std::vector<std::string>{"Laufzeitfehler '53': Datei nicht gefunden: libKVTDMX32.so"});
    EXPECT_TRUE(platform.boxes.empty());
    EXPECT_EQ(form.values().Patch, (Patch{0, 0, 0, 0, 0, 0}));
}

// Each function has its own slot, filled at its first call, so the missing vbWByte does not
// disturb the two calls before it.
TEST(BindingTest, MissingExportIsError453OnlyForThatFunction) {
    Kvtdmx32Library library(KVT_WITHOUT_WBYTE_DIR);
    EXPECT_EQ(library.vbCardAdr(0), 0);
    EXPECT_EQ(library.vbDMXStart(256), 259);
    EXPECT_EQ(errorOf([&] { library.vbWByte(256, 1024, 0); }),
              "Laufzeitfehler '453': DLL-Einsprungpunkt vbWByte in libKVTDMX32.so nicht gefunden");
}

TEST(BindingTest, TheBuiltLibraryIsFoundInTheProgramsDirectory) {
    ::unsetenv("KVTDMX32_HARDWARE");  // the empty bus, never real ports
    Kvtdmx32Library library(KVT_PROGRAM_DIR);
    EXPECT_EQ(library.vbCardAdr(0), 0);
    EXPECT_EQ(library.vbWByte(256, 1024, 7), 0);
    // The 7 just written is not kept: the read gives 255.
    EXPECT_EQ(library.vbRByte(256, 1024), 255);
    EXPECT_EQ(library.vbDMXStart(256), 259);
    EXPECT_EQ(library.vbDMXStop(256), 256);
}

}  // namespace
}  // namespace tolva6::testing
