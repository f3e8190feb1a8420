// SPDX-License-Identifier: Apache-2.0
// The desk's platform on Windows: MessageBox, MessageBeep, a pass of the message loop, the
// program's folder and the run-time error report.
#pragma once

#include <windows.h>

#include "tolva6/desk_platform.h"

namespace tolva6 {

// The window's part in every message loop the platform runs.
class Win32MessageHooks {
  public:
    // Shortcut keys and the Tab key, before a message is dispatched; true when it was used.
    virtual bool preTranslate(MSG& msg) = 0;
    // Before the program waits for messages, in a message box or a pass of doEvents.
    virtual void beforeWait() = 0;

  protected:
    ~Win32MessageHooks() = default;
};

class Win32Platform final : public DeskPlatform {
  public:
    // Boxes belong to the window once it shows; before that they stand on their own.
    void setWindow(HWND window, Win32MessageHooks* hooks) {
        window_ = window;
        hooks_ = hooks;
    }

    void messageBox(const std::string& text, MessageStyle style, const std::string& title) override;
    void beep() override;
    void doEvents() override;
    std::string programDirectory() const override;
    // Does not return: the line on stderr and in a box, then the end with status 1.
    void reportRuntimeError(const std::string& line) override;

  private:
    HWND window_ = nullptr;
    Win32MessageHooks* hooks_ = nullptr;
};

}  // namespace tolva6
