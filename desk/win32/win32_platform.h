// SPDX-License-Identifier: Apache-2.0
// The desk's platform on Windows: MessageBox, MessageBeep, a pass of the message loop, the
// program's folder and the run-time error report.
#pragma once

#include <windows.h>

#include "tolva6/desk_platform.h"

namespace tolva6 {

class Win32Platform final : public DeskPlatform {
  public:
    // Boxes belong to the window once it shows; before that they stand on their own.
    void setWindow(HWND window) { window_ = window; }
    // The messages a pass of doEvents hands to the window first (its shortcuts and Tab key).
    void setPreTranslate(bool (*preTranslate)(void* context, MSG& msg), void* context) {
        preTranslate_ = preTranslate;
        context_ = context;
    }

    void messageBox(const std::string& text, MessageStyle style, const std::string& title) override;
    void beep() override;
    void doEvents() override;
    std::string programDirectory() const override;
    // Does not return: the line on stderr and in a box, then the end with status 1.
    void reportRuntimeError(const std::string& line) override;

  private:
    HWND window_ = nullptr;
    bool (*preTranslate_)(void*, MSG&) = nullptr;
    void* context_ = nullptr;
};

}  // namespace tolva6
