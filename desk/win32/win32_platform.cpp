// SPDX-License-Identifier: Apache-2.0
// Win32Platform: MessageBox runs a modal loop of its own, which dispatches the window's timer
// messages, so AutoXMit keeps ticking while a box is open.
#include "win32_platform.h"

#include <cstdlib>

#include "tolva6/desk_texts.h"
#include "tolva6/wide_text.h"

namespace tolva6 {

namespace {

UINT iconOf(MessageStyle style) {
    switch (style) {
        case MessageStyle::Critical:
            return MB_ICONHAND;
        case MessageStyle::Question:
            return MB_ICONQUESTION;
        case MessageStyle::Information:
            return MB_ICONASTERISK;
    }
    return 0;
}

}  // namespace

void Win32Platform::messageBox(const std::string& text, MessageStyle style,
                               const std::string& title) {
    if (hooks_ != nullptr) hooks_->beforeWait();
    // A lone carriage return is a line break in a message box, as the desk's texts have it.
    const bool shown = window_ != nullptr && ::IsWindowVisible(window_);
    ::MessageBoxW(shown ? window_ : nullptr, wideText(text).c_str(), wideText(title).c_str(),
                  MB_OK | iconOf(style) | (shown ? MB_APPLMODAL : MB_TASKMODAL));
}

void Win32Platform::beep() { ::MessageBeep(MB_OK); }

void Win32Platform::doEvents() {
    if (hooks_ != nullptr) hooks_->beforeWait();
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // The end was asked for meanwhile: the main loop sees it next.
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        if (hooks_ != nullptr && hooks_->preTranslate(msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

std::string Win32Platform::programDirectory() const {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    path.resize(path.find_last_of(L"\\/") == std::wstring::npos ? 0 : path.find_last_of(L"\\/"));
    return utf8Text(path);
}

void Win32Platform::reportRuntimeError(const std::string& line) {
    // A program started from a console or a script has a standard error; the box is for everyone.
    if (HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
        error != nullptr && error != INVALID_HANDLE_VALUE) {
        const std::string out = line + "\n";
        DWORD written = 0;
        ::WriteFile(error, out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
    }
    messageBox(line, MessageStyle::Critical, texts::kRuntimeErrorTitle);
    ::ExitProcess(EXIT_FAILURE);
}

}  // namespace tolva6
