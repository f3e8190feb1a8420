// SPDX-License-Identifier: Apache-2.0
// The window's controls as plain values, for tests; a changed fader value raises its change event.
#pragma once

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tolva6/desk_controls.h"
#include "tolva6/tolva6_form.h"

namespace tolva6::testing {

// Holds what the form shows in public fields that a test can read or preset, and feeds user
// changes back to the form. The form calls the overridden setters, which mostly just store;
// setFaderValue and moveMaster also dispatch a change event, but only for a value that differs and
// only once form is set. BasicDesk sets that pointer in its constructor.
class ControlsModel final : public DeskControls {
  public:
    std::array<std::int16_t, kChannels> faders{};
    std::int16_t master = 100;
    std::array<std::string, kChannels> patchTexts{"000", "000", "000", "000", "000", "000"};
    std::array<std::string, kChannels> outputTexts{"000", "000", "000", "000", "000", "000"};
    // Every output text write in order: (index, text).
    std::vector<std::pair<int, std::string>> outputWrites;
    std::map<MenuItem, bool> enabled{{MenuItem::DMXSTART, true}, {MenuItem::DMXSTOP, true}};
    std::map<MenuItem, bool> checked{{MenuItem::DMXSTART, false}, {MenuItem::DMXSTOP, false}};
    bool timerEnabled = false;
    // Counts each call that turns the timer on, even when it was already running, so repeated
    // starts can be seen.
    int timerStarts = 0;
    std::string caption = "PC DMX-512 Steckkarte  als Lichtsteuerpult";
    bool programEnded = false;
    Tolva6Form* form = nullptr;

    std::int16_t faderValue(int index) const override { return faders[index]; }
    void setFaderValue(int index, std::int16_t value) override {
        if (faders[index] == value) return;
        // Stored before the event goes out, so Fader_Change reads the new value through
        // faderValue. The early return above keeps setting the same value from raising another
        // event.
        faders[index] = value;
        const auto i = static_cast<std::int16_t>(index);
        if (form) form->dispatch([this, i] { form->Fader_Change(i); });
    }
    std::int16_t masterValue() const override { return master; }
    void setPatchText(int index, const std::string& text) override { patchTexts[index] = text; }
    void setOutputText(int index, const std::string& text) override {
        outputTexts[index] = text;
        outputWrites.emplace_back(index, text);
    }
    void setMenuEnabled(MenuItem item, bool on) override { enabled[item] = on; }
    void setMenuChecked(MenuItem item, bool on) override { checked[item] = on; }
    void setTimerEnabled(bool on) override {
        timerEnabled = on;
        if (on) ++timerStarts;
    }
    void setCaption(const std::string& text) override { caption = text; }
    // Only leaves a mark; the test process goes on and can still inspect the form.
    void endProgram() override { programEnded = true; }

    // The user moves the master (the fader's own change event comes through setFaderValue).
    void moveMaster(std::int16_t value) {
        if (master == value) return;
        master = value;
        if (form) form->dispatch([this] { form->Master_Change(); });
    }
};

}  // namespace tolva6::testing
