// SPDX-License-Identifier: Apache-2.0
// Tolva6p.exe: creates the window TOLVA6, runs its start-up, then shows it maximised.
#include <windows.h>

#include "tolva6/kvtdmx32_library.h"
#include "win32_platform.h"
#include "win32_window.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    tolva6::Win32DeskWindow::initialiseCommonControls();
    tolva6::Win32Platform platform;
    tolva6::Kvtdmx32Library card(platform.programDirectory());
    tolva6::Win32DeskWindow window(instance, platform, card);
    platform.setWindow(window.handle(), &window);

    // A run-time error during start-up ends the program there, before the window shows.
    window.load();
    if (window.form().ended()) return 0;
    window.show();

    MSG msg{};
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (window.preTranslate(msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}
