// SPDX-License-Identifier: Apache-2.0
// The notification icon's window, menu and tooltip.
#include "tray_icon_win32.h"

#include <windows.h>
// After windows.h, which they need.
#include <shellapi.h>

#include "card_summary.h"
#include "kvt/unique_handle.h"

namespace kvt {
namespace {

// Messages from WM_APP up to 0xBFFF are left to applications, so this one cannot clash with a
// system message.
constexpr UINT kIconMessage = WM_APP + 1;
constexpr UINT_PTR kRefreshTimer = 1;
// Counted from 1, since TrackPopupMenu returns 0 when the menu is dismissed without a choice.
constexpr UINT kOpenPage = 1, kStop = 2;

// Measures first, then converts into a string of that length. The size is passed explicitly, so no
// terminating zero is counted: "ü" is two bytes in and one wchar_t out. An empty text gives length
// 0 and an empty result.
std::wstring wide(const std::string& text) {
    const int length =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                          length);
    return result;
}

// Lives on run()'s stack and is reached from windowProcedure through GWLP_USERDATA; only the
// icon's thread touches it.
struct Window {
    TrayActions* actions = nullptr;
    NOTIFYICONDATAW icon{};
    UINT taskbarCreated = 0;
    std::string tooltip;
    bool shown = false;

    void refresh() {
        // szTip holds 128 characters with the terminating zero.
        const std::string text = cutForTooltip(actions->summary(), 127);
        // Skips only while the icon is up: after a failed add the same text has to go through
        // again.
        if (shown && text == tooltip) return;
        tooltip = text;
        const std::wstring tip = wide(text);
        lstrcpynW(icon.szTip, tip.c_str(), ARRAYSIZE(icon.szTip));
        icon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        // A failed add leaves shown false, so the next timer tick adds again; a failed modify
        // leaves it true.
        shown = ::Shell_NotifyIconW(shown ? NIM_MODIFY : NIM_ADD, &icon) || shown;
    }

    void showMenu(HWND window) {
        HMENU menu = ::CreatePopupMenu();
        if (actions->openPage) ::AppendMenuW(menu, MF_STRING, kOpenPage, L"Seite der Karte öffnen");
        ::AppendMenuW(menu, MF_STRING, kStop, L"Karte beenden");
        if (actions->openPage) ::SetMenuDefaultItem(menu, kOpenPage, FALSE);
        POINT at{};
        ::GetCursorPos(&at);
        // Without it the menu stays open when the user clicks elsewhere.
        ::SetForegroundWindow(window);
        // TPM_RETURNCMD hands the choice back here instead of sending WM_COMMAND, so
        // windowProcedure needs no case for it.
        const UINT chosen = static_cast<UINT>(::TrackPopupMenu(
            menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, 0, window, nullptr));
        ::DestroyMenu(menu);
        if (chosen == kOpenPage) actions->openPage();
        if (chosen == kStop) actions->stop();
    }
};

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<Window*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // Null while CreateWindowExW is still sending its first messages, and again once run() has
    // cleared the pointer.
    if (self == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
    // Compared here because a registered message's number is known only at run time and cannot be
    // a case label.
    if (message == self->taskbarCreated) {
        // Explorer started again: the notification area has forgotten the icon.
        self->shown = false;
        self->refresh();
        return 0;
    }
    switch (message) {
        case WM_TIMER:
            self->refresh();
            return 0;
        case kIconMessage:
            if (LOWORD(lParam) == WM_RBUTTONUP || LOWORD(lParam) == WM_CONTEXTMENU) {
                self->showMenu(window);
            } else if (LOWORD(lParam) == WM_LBUTTONDBLCLK && self->actions->openPage) {
                self->actions->openPage();
            }
            return 0;
        // Only agrees: the session's end can still be cancelled, so the card stays plugged in
        // until WM_ENDSESSION confirms it.
        case WM_QUERYENDSESSION:
            return TRUE;
        case WM_ENDSESSION:
            // wParam is zero when the session goes on after all.
            if (wParam) {
                self->actions->stop();
                self->actions->waitUntilUnplugged();
            }
            return 0;
        default:
            return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

// Returns only when the thread has stored threadId_ and has a message queue; the destructor's post
// relies on both. The wait also keeps ready alive while the thread uses it by reference.
TrayIcon::TrayIcon(TrayActions actions) : actions_(std::move(actions)) {
    // An event, not std::latch: mingw's latch can miss its wake-up (card_plug_win32.cpp).
    const UniqueHandle ready(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    thread_ = std::jthread([this, &ready](std::stop_token stop) {
        threadId_ = ::GetCurrentThreadId();
        // A message queue before anyone may post to it.
        MSG message;
        ::PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
        ::SetEvent(ready.get());
        run(stop);
    });
    ::WaitForSingleObject(ready.get(), INFINITE);
}

TrayIcon::~TrayIcon() {
    // Requested before the post, so that the loop finds the flag set when it wakes. The post is
    // needed because GetMessageW does not notice a stop token.
    thread_.request_stop();
    ::PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
    // Waits until run() has removed the icon, while actions_ still exists. An action must
    // therefore not destroy the TrayIcon: the thread would join itself.
    thread_.join();
}

// Creates the window on the thread that runs the loop, since Windows delivers a window's messages
// to its creating thread.
void TrayIcon::run(std::stop_token stop) {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"kvtcardw";
    ::RegisterClassW(&windowClass);
    // Never shown; it only receives the icon's and the session's messages.
    HWND window = ::CreateWindowExW(0, L"kvtcardw", L"kvtcardw", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                                    nullptr, instance, nullptr);
    if (window == nullptr) return;  // no desktop to show an icon on: the card runs without
    Window state;
    state.actions = &actions_;
    // Explorer broadcasts this to top-level windows; a message-only window would not receive it.
    state.taskbarCreated = ::RegisterWindowMessageW(L"TaskbarCreated");
    state.icon.cbSize = sizeof state.icon;
    state.icon.hWnd = window;
    state.icon.uID = 1;
    state.icon.uCallbackMessage = kIconMessage;
    state.icon.hIcon = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                       ::GetSystemMetrics(SM_CXSMICON),
                                                       ::GetSystemMetrics(SM_CYSMICON), 0));
    if (state.icon.hIcon == nullptr)
        state.icon.hIcon = ::LoadIconW(nullptr, MAKEINTRESOURCEW(32512));  // IDI_APPLICATION
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
    // Adds the icon at once rather than after the timer's first second.
    state.refresh();
    ::SetTimer(window, kRefreshTimer, 1000, nullptr);
    MSG message;
    // GetMessageW returns 0 for WM_QUIT and -1 on an error; both end the loop.
    while (!stop.stop_requested() && ::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    ::KillTimer(window, kRefreshTimer);
    // Done before the window goes, as the icon is identified by its hWnd and uID.
    if (state.shown) ::Shell_NotifyIconW(NIM_DELETE, &state.icon);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    ::DestroyWindow(window);
}

}  // namespace kvt
