// SPDX-License-Identifier: Apache-2.0
// The window TOLVA6 on the Win32 API: the standard controls placed from the layout table, its
// menus and shortcut keys, the timer AutoXMit; every event goes to the handlers of the core.
#pragma once

#include <windows.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "tolva6/desk_layout.h"
#include "tolva6/tolva6_form.h"
#include "win32_platform.h"

namespace tolva6 {

// Threading: everything runs on the thread that made the window, as its messages do.
class Win32DeskWindow final : public DeskControls, public Win32MessageHooks {
  public:
    Win32DeskWindow(HINSTANCE instance, DeskPlatform& platform, CardLibrary& card);
    ~Win32DeskWindow() override;
    Win32DeskWindow(const Win32DeskWindow&) = delete;
    Win32DeskWindow& operator=(const Win32DeskWindow&) = delete;

    // Once per program, before the first window: the tooltips' window class.
    static void initialiseCommonControls();

    // Runs Form_Load; the window shows afterwards (show), maximised.
    void load();
    void show();
    Tolva6Form& form() { return *form_; }
    HWND handle() const { return window_; }
    // The control made from a row of the layout table.
    HWND control(const layout::ControlLayout& row) const;
    HMENU menu() const { return menuBar_; }
    static UINT menuCommand(MenuItem item);
    // Win32MessageHooks
    bool preTranslate(MSG& msg) override;
    void beforeWait() override;

    // DeskControls
    std::int16_t faderValue(int index) const override;
    void setFaderValue(int index, std::int16_t value) override;
    std::int16_t masterValue() const override;
    void setPatchText(int index, const std::string& text) override;
    void setOutputText(int index, const std::string& text) override;
    void setMenuEnabled(MenuItem item, bool enabled) override;
    void setMenuChecked(MenuItem item, bool checked) override;
    void setTimerEnabled(bool enabled) override;
    void setCaption(const std::string& caption) override;
    void endProgram() override;

  private:
    struct Control {
        const layout::ControlLayout* row = nullptr;
        HWND hwnd = nullptr;
        HBRUSH back = nullptr;
        bool pressed = false;  // the banner: a press that a release on it makes a click
    };

    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK controlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                        UINT_PTR id, DWORD_PTR self);
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT onControlMessage(Control& control, UINT message, WPARAM wParam, LPARAM lParam);

    void createControls();
    void createMenus();
    void createTooltips();
    void placeControls();
    void paint();
    void drawItem(const DRAWITEMSTRUCT& item);
    LRESULT controlColours(HDC dc, HWND hwnd);
    void onScroll(HWND bar, int request);
    void moveFader(Control& bar, int position, bool dragging);
    static void followWithFocusThumb(HWND bar);
    void onCommand(UINT id);
    bool flashMouse(Control& control, UINT message, WPARAM wParam, LPARAM lParam);
    Control* controlOf(HWND hwnd);
    Control& named(const char* name, int index = -1);
    int deskValue(const Control& bar) const;

    template <typename Handler>
    void dispatch(Handler&& handler) {
        if (closing_) return;
        ++handlersRunning_;
        form_->dispatch(std::forward<Handler>(handler));
        if (--handlersRunning_ == 0) applyTimer();
    }
    // Hands the timer state the handlers set to the system timer.
    void applyTimer();
    // Whether the tick being handled began less than a millisecond ago.
    bool tickJustBegan() const;

    HINSTANCE instance_;
    HWND window_ = nullptr;
    HMENU menuBar_ = nullptr;
    HACCEL accelerators_ = nullptr;
    HWND tooltips_ = nullptr;
    HBITMAP banner_ = nullptr;
    HBRUSH windowBack_ = nullptr;
    HBRUSH figurBack_ = nullptr;
    std::vector<HFONT> fonts_;
    std::vector<Control> controls_;
    std::vector<std::wstring> tooltipTexts_;
    HWND lastFocus_ = nullptr;
    UINT dpi_ = 96;
    bool closing_ = false;
    // The timer as the handlers want it, and whether they (re)started it since it was applied:
    // each tick turns it off and on again, which costs two calls for one fresh interval.
    bool timerWanted_ = false;
    bool timerRestart_ = false;
    bool timerRunning_ = false;
    int handlersRunning_ = 0;
    // While a tick of the running timer is handled: when it began (QueryPerformanceCounter).
    bool inTick_ = false;
    long long tickBegan_ = 0;
    std::unique_ptr<Tolva6Form> form_;
};

}  // namespace tolva6
