// SPDX-License-Identifier: Apache-2.0
// The handlers of the window TOLVA6 and the program-wide state they work on, without widgets.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "tolva6/card_library.h"
#include "tolva6/desk_controls.h"
#include "tolva6/desk_platform.h"
#include "tolva6/funktionen.h"
#include "tolva6/program_values.h"
#include "tolva6/runtime_error.h"

namespace tolva6 {

// Virtual key codes the patch fields react to.
constexpr int kKeyUp = 38;
constexpr int kKeyDown = 40;

// Threading: everything runs on the program's one thread, one handler at a time, except that a
// handler waiting in a message box or in doEvents lets other events (timer ticks) run.
class Tolva6Form {
  public:
    Tolva6Form(DeskControls& controls, DeskPlatform& platform, CardLibrary& card);

    // Every event of the toolkit enters here. A run-time error ends the program with its
    // report; after the end no handler runs any more.
    template <typename Handler>
    void dispatch(Handler&& handler) {
        if (ended_) return;
        try {
            std::forward<Handler>(handler)();
        } catch (const RuntimeError& error) {
            endWithRuntimeError(error);
        } catch (const ProgramEnded&) {
        }
    }

    void Form_Load();

    void Fader_Change(std::int16_t index);
    void Fader_Scroll(std::int16_t index);
    void Master_Change();
    void MASTER_Scroll();
    // button, shift, x and y are never read: any button flashes.
    void Flash_MouseDown(std::int16_t index, int button, int shift, float x, float y);
    void Flash_MouseUp(std::int16_t index, int button, int shift, float x, float y);
    void PATCH_KeyDown(std::int16_t index, int keyCode, int shift);

    void Programmende_Click();
    void AboutProgram_Click();
    void AboutCard_Click();
    void Bild2_Click();

    void DMXInit_Click();
    void DMXSTART_Click();
    void DMXSTOP_CLICK();
    void AutoXMit_Timer();

    // The handler that a menu item's click and its shortcut key run.
    using ClickHandler = void (Tolva6Form::*)();
    static ClickHandler clickHandler(MenuItem item);

    const ProgramValues& values() const { return values_; }
    std::int16_t FlashSave() const { return flashSave_; }
    const std::array<std::int16_t, 10>& CardParams() const { return cardParams_; }
    bool ended() const { return ended_; }

  private:
    void fillPatch();
    void stepPatch(std::int16_t index, std::int16_t step);
    bool cardPresent() const { return values_.CardAddress >= kLowestCardAddress; }
    std::int16_t base() const { return static_cast<std::int16_t>(values_.CardAddress); }
    // The calls that let other events run: afterwards the handler stops if the program ended.
    void messageBox(const std::string& text, MessageStyle style, const std::string& title);
    void doEvents();
    void setFaderValue(int index, std::int16_t value);
    void stopIfEnded() const;
    void endWithRuntimeError(const RuntimeError& error);

    DeskControls& controls_;
    DeskPlatform& platform_;
    CardLibrary& card_;
    ProgramValues values_;
    Funktionen funktionen_;
    std::int16_t flashSave_ = 0;
    std::array<std::int16_t, 10> cardParams_{};
    bool ended_ = false;
};

}  // namespace tolva6
