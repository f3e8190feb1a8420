// SPDX-License-Identifier: Apache-2.0
// A run-time error ends the program: the rest of the handler and every later handler stay undone.
#include "tolva6/runtime_error.h"

#include <gtest/gtest.h>

#include "desk_fixture.h"

namespace tolva6::testing {
namespace {

// Checks that a run-time error is reported once and then stops the desk for good. The first test
// covers the range check that raises the overflow error. The others let an error occur during
// start-up: one inside a timer tick that arrives while a message box is still open, one in the
// firmware load because the image is gone. Afterwards they look for traces of steps that must not
// have run, such as further card calls, more boxes or a filled patch.
TEST(CheckedInt16Test, OutOfRangeIsAnOverflow) {
    EXPECT_EQ(checkedInt16(32767), 32767);
    EXPECT_EQ(checkedInt16(-32768), -32768);
    for (int value : {32768, -32769, 1 << 20}) {
        try {
            checkedInt16(value);
            // Reached only if no exception was thrown, which would otherwise let the loop pass
            // silently.
            ADD_FAILURE() << value;
        } catch (const RuntimeError& error) {
            EXPECT_EQ(error.reportLine(), "Laufzeitfehler '6': Überlauf");
        }
    }
}

class RuntimeErrorTest : public DeskFixture {};

TEST_F(RuntimeErrorTest, ErrorInATickDuringTheInformationMessageEndsEverything) {
    card.base = 256;
    card.memory[1017] = 128;
    // Fails the first channel write of a tick. The patch is still all zeros while the box is open,
    // so that write goes to 1023 + 0.
    card.onCall = [](const CardCall& call) {
        if (call.function == "vbWByte" && call.args[1] == 1023) {
            throw RuntimeError::entryPointNotFound("vbWByte", "libKVTDMX32.so");
        }
    };
    int ticksAfterError = 0;
    platform.whileBoxOpen = [&](const ShownBox&) {
        tick();  // fails
        // Counted after the failing tick, so the difference below covers only what was attempted
        // after the error.
        const auto calls = card.calls.size();
        controls.timerEnabled = true;  // whatever the toolkit would still deliver
        tick();
        // This click shows a message box on a running desk. The single box expected further down
        // proves that it did nothing.
        event(&Tolva6Form::Bild2_Click);
        ticksAfterError += static_cast<int>(card.calls.size() - calls);
    };
    load();
    ASSERT_EQ(
        platform.runtimeErrors,
        std::vector<std::string>{
            "Laufzeitfehler '453': DLL-Einsprungpunkt vbWByte in libKVTDMX32.so nicht gefunden"});
    EXPECT_EQ(ticksAfterError, 0);
    EXPECT_EQ(platform.boxes.size(), 1u);
    // Neither the rest of the card initialisation nor the patch fill ran.
    EXPECT_EQ(card.calls.back().args, (std::vector<int>{256, 1023, 0}));
    // A completed start-up fills in 1 to 6, so the zeros show that it was cut short before that
    // step.
    EXPECT_EQ(form.values().Patch, (Patch{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(controls.caption, "PC DMX-512 Steckkarte  als Lichtsteuerpult");
    EXPECT_TRUE(form.ended());
}

TEST_F(RuntimeErrorTest, MissingImageEndsTheStartUpBeforeTheWindowShows) {
    // Must happen before load(), which reads the image. The card is needed as well, since without
    // one the file is not opened.
    images.remove("KVTDMX12.BIN");
    card.base = 256;
    load();
    ASSERT_EQ(platform.runtimeErrors.size(), 1u);
    EXPECT_EQ(platform.runtimeErrors[0],
              "Laufzeitfehler '53': Datei nicht gefunden: " + images.path() + "/KVTDMX12.BIN");
    EXPECT_TRUE(platform.boxes.empty());
    // The start-up stopped before the timer was switched on, so no tick can follow the error.
    EXPECT_FALSE(controls.timerEnabled);
    EXPECT_EQ(form.values().Patch, (Patch{0, 0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace tolva6::testing
