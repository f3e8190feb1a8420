// SPDX-License-Identifier: Apache-2.0
// The window's controls as the handlers see them: values they read, texts and states they set.
#pragma once

#include <cstdint>
#include <string>

namespace tolva6 {

constexpr int kChannels = 6;

enum class MenuItem { Programmende, DMXINIT, DMXSTART, DMXSTOP, AboutProgram, AboutCard };

// All calls come from the one thread of the program. Indexes are channel indexes 0..5.
class DeskControls {
  public:
    virtual ~DeskControls() = default;

    // Scroll bar values 0..100.
    virtual std::int16_t faderValue(int index) const = 0;
    // Like the toolkit, raises the fader's change event when the value actually changes.
    virtual void setFaderValue(int index, std::int16_t value) = 0;
    virtual std::int16_t masterValue() const = 0;

    virtual void setPatchText(int index, const std::string& text) = 0;
    virtual void setOutputText(int index, const std::string& text) = 0;

    virtual void setMenuEnabled(MenuItem item, bool enabled) = 0;
    virtual void setMenuChecked(MenuItem item, bool checked) = 0;
    // The 50 ms timer AutoXMit; enabling it (again) starts a fresh interval.
    virtual void setTimerEnabled(bool enabled) = 0;
    virtual void setCaption(const std::string& caption) = 0;
    // Destroys the window and leaves the event loop; no handler runs afterwards.
    virtual void endProgram() = 0;
};

}  // namespace tolva6
