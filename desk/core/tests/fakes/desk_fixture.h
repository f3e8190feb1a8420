// SPDX-License-Identifier: Apache-2.0
// A desk on the in-memory controls, the scripted platform and the recording card library.
#pragma once

#include <gtest/gtest.h>

#include <utility>

#include "controls_model.h"
#include "image_directory.h"
#include "recording_card_library.h"
#include "scripted_platform.h"
#include "tolva6/tolva6_form.h"

namespace tolva6::testing {

using Patch = std::array<std::int16_t, kChannels>;

// One fresh desk on a card library of the test's choice; tables of cases build one per case.
template <typename CardLibraryType>
struct BasicDesk {
    template <typename... CardArgs>
    explicit BasicDesk(CardArgs&&... cardArgs) : card(std::forward<CardArgs>(cardArgs)...) {
        controls.form = &form;
        platform.directory = images.path();
    }
    BasicDesk(const BasicDesk&) = delete;
    BasicDesk& operator=(const BasicDesk&) = delete;

    // Runs one toolkit event, e.g. event(&Tolva6Form::Master_Change).
    template <typename... Params, typename... Args>
    void event(void (Tolva6Form::*handler)(Params...), Args... args) {
        form.dispatch([&] { (form.*handler)(static_cast<Params>(args)...); });
    }
    void load() { event(&Tolva6Form::Form_Load); }
    // A timer tick, delivered only while the timer runs, as the toolkit does.
    void tick() {
        if (controls.timerEnabled) event(&Tolva6Form::AutoXMit_Timer);
    }
    void moveFader(int index, int value) {
        form.dispatch([&] { controls.setFaderValue(index, static_cast<std::int16_t>(value)); });
    }
    void flashDown(int index, int button = 1) {
        event(&Tolva6Form::Flash_MouseDown, index, button, 0, 0.0f, 0.0f);
    }
    void flashUp(int index, int button = 1) {
        event(&Tolva6Form::Flash_MouseUp, index, button, 0, 0.0f, 0.0f);
    }
    void key(int index, int code, int shift = 0) {
        event(&Tolva6Form::PATCH_KeyDown, index, code, shift);
    }

    // The program's directory with a 40-byte KVTDMX12.BIN and a 7-byte KVTDMX16.BIN.
    ImageDirectory images{40, 7};
    ControlsModel controls;
    ScriptedPlatform platform;
    CardLibraryType card;
    Tolva6Form form{controls, platform, card};
};

// The desk on the recording card library.
using Desk = BasicDesk<RecordingCardLibrary>;

class DeskFixture : public ::testing::Test, public Desk {};

}  // namespace tolva6::testing
