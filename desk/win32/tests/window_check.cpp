// SPDX-License-Identifier: Apache-2.0
// The Win32 window under Wine with the scripted platform and a recording card: every control at
// its place from the layout table at 96 dpi, the tab order, the menus with their shortcuts and
// states, and the controls' events reaching the handlers.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "recording_card_library.h"
#include "scripted_platform.h"
#include "tolva6/desk_layout.h"
#include "tolva6/desk_texts.h"
#include "tolva6/wide_text.h"
#include "win32_window.h"

namespace {

using namespace tolva6;
// Checks the real Win32 window without a test framework. Each check prints one line and adds to
// this counter if it fails, the run carries on regardless, and main() turns the total into the
// exit status. There are two scenarios, one without a card and one with, each with its own
// platform, card and window. Messages are mostly sent straight to the window or its controls,
// which handle them before the call returns, so results can be read at once; only the timer needs
// messages to be pumped.
int failures = 0;

void check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    if (!ok) ++failures;
}

std::string nameOf(const layout::ControlLayout& row) {
    return row.index < 0 ? row.name : std::string(row.name) + "(" + std::to_string(row.index) + ")";
}

// Finds a control's row by name and index, which window.control() then turns into a window handle.
// The default index of -1 is for controls that stand alone, such as MASTER.
const layout::ControlLayout& row(const char* name, int index = -1) {
    for (const auto& control : layout::kControls) {
        if (std::string(control.name) == name && control.index == index) return control;
    }
    // A name that matches nothing yields the table's first row, so the reference returned is valid
    // in either case.
    return layout::kControls.front();
}

// Reads captions and edit fields alike, since within one process GetWindowTextW asks the control
// itself for its text. The result is UTF-8, so it compares directly with the desk's texts;
// anything beyond 511 characters is cut off.
std::string text(HWND hwnd) {
    wchar_t buffer[512] = {};
    ::GetWindowTextW(hwnd, buffer, 512);
    return utf8Text(buffer);
}

// `id` is a position or a command number, depending on `flags`: the menus in the bar are read by
// position, their items by command.
std::string menuText(HMENU menu, UINT id, UINT flags) {
    wchar_t buffer[256] = {};
    ::GetMenuStringW(menu, id, buffer, 256, flags);
    return utf8Text(buffer);
}

void placesFollowTheLayoutTable(Win32DeskWindow& window) {
    const UINT dpi = 96;  // Wine's default screen; the table's pixels at 96 dpi are checked too
    HDC screen = ::GetDC(nullptr);
    // The expected places are worked out for 96 dpi, so this comes first: on a screen with another
    // resolution the place checks that follow would fail for that reason alone.
    check(::GetDeviceCaps(screen, LOGPIXELSY) == static_cast<int>(dpi), "the screen has 96 dpi");
    ::ReleaseDC(nullptr, screen);
    for (const auto& control : layout::kControls) {
        if (control.kind == layout::Kind::Line || control.kind == layout::Kind::Rectangle) continue;
        const HWND hwnd = window.control(control);
        // GetWindowRect answers in screen coordinates. MapWindowPoints treats the rectangle as two
        // points and moves both into the window's client area, which is what the layout table
        // refers to.
        RECT at{};
        ::GetWindowRect(hwnd, &at);
        ::MapWindowPoints(nullptr, window.handle(), reinterpret_cast<POINT*>(&at), 2);
        const auto want = layout::pixelPlace(control, dpi);
        const layout::PixelRect got{at.left, at.top, at.right - at.left, at.bottom - at.top};
        // A control sized to its text takes its extent from the font, so only its corner is
        // compared.
        const bool ok =
            control.sizedToText ? got.left == want.left && got.top == want.top : got == want;
        check(ok, nameOf(control) + " at " + std::to_string(got.left) + "," +
                      std::to_string(got.top) + " " + std::to_string(got.width) + "x" +
                      std::to_string(got.height));
    }
    RECT client{};
    ::GetClientRect(window.handle(), &client);
    // At 96 dpi a pixel is 15 twips: 8145 / 15 = 543 and 5370 / 15 = 358.
    check(client.right == 543 && client.bottom == 358,
          "the client area is 8145 x 5370 twips: " + std::to_string(client.right) + "x" +
              std::to_string(client.bottom));
}

// Moved to a screen at 150 %: Windows sends the new dpi and a window rectangle for it.
void placesFollowAnotherScreensDpi(Win32DeskWindow& window) {
    // 144 dpi is one and a half times 96, so a pixel is now 10 twips. The message carries the
    // resolution in both halves of its first parameter and the suggested rectangle in the second.
    const UINT dpi = 144;
    RECT suggested{0, 0, 900, 700};
    ::SendMessageW(window.handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                   reinterpret_cast<LPARAM>(&suggested));
    int wrong = 0;
    // Controls sized to their text are left out altogether here. The others are printed only when
    // misplaced and add up to a single check.
    for (const auto& control : layout::kControls) {
        if (control.kind == layout::Kind::Line || control.kind == layout::Kind::Rectangle ||
            control.sizedToText) {
            continue;
        }
        RECT at{};
        ::GetWindowRect(window.control(control), &at);
        ::MapWindowPoints(nullptr, window.handle(), reinterpret_cast<POINT*>(&at), 2);
        const layout::PixelRect got{at.left, at.top, at.right - at.left, at.bottom - at.top};
        if (got != layout::pixelPlace(control, dpi)) {
            ++wrong;
            std::printf("     %s at %d,%d %dx%d at 144 dpi\n", nameOf(control).c_str(), got.left,
                        got.top, got.width, got.height);
        }
    }
    check(wrong == 0, "at 144 dpi every control moves to its place in twips");
    RECT frame{};
    ::GetWindowRect(window.handle(), &frame);
    check(frame.right - frame.left == 900 && frame.bottom - frame.top == 700,
          "the window takes the rectangle Windows suggests for the new dpi");
    // Goes back to 96 dpi, because the checks that follow use the same window.
    suggested = {0, 0, 700, 500};
    ::SendMessageW(window.handle(), WM_DPICHANGED, MAKEWPARAM(96, 96),
                   reinterpret_cast<LPARAM>(&suggested));
}

void tabOrderFollowsTheTabIndexes(Win32DeskWindow& window) {
    std::vector<HWND> expected;
    for (const auto* control : layout::tabOrder()) {
        // Labels have a place in the table's tab order but are no stops for the Tab key, so they
        // are dropped from the expected list.
        if (control->kind != layout::Kind::Label) expected.push_back(window.control(*control));
    }
    std::vector<HWND> got{expected.front()};
    // Each step starts from the control the previous step found, so the loop follows the path a
    // user takes with Tab, and one wrong neighbour shifts the rest of the list.
    for (std::size_t n = 1; n < expected.size(); ++n) {
        got.push_back(::GetNextDlgTabItem(window.handle(), got.back(), FALSE));
    }
    check(got == expected, "Tab steps through the controls in the order of their tab indexes");
    check(::GetNextDlgTabItem(window.handle(), expected.back(), FALSE) == expected.front(),
          "Tab from the last field comes back to fader 1");
}

void menusHaveTheirCaptionsAndShortcuts(Win32DeskWindow& window) {
    const HMENU bar = window.menu();
    check(menuText(bar, 0, MF_BYPOSITION) == "&Datei" &&
              menuText(bar, 1, MF_BYPOSITION) == "&DMX" &&
              menuText(bar, 2, MF_BYPOSITION) == "Über...",
          "the menu bar holds &Datei, &DMX and Über...");
    for (const auto& item : layout::kMenuItems) {
        const UINT id = Win32DeskWindow::menuCommand(item.item);
        // Win32 keeps caption and shortcut in one string with a tab between them, which sets the
        // shortcut in its own column.
        const std::string expected = std::string(item.caption) + "\t" + item.shortcutText;
        check(menuText(bar, id, MF_BYCOMMAND) == expected, "menu item " + expected);
    }
}

// Runs load() but not show(), so the checks work on a window that stays hidden. The card is left
// as constructed, which the start-up takes as no card: it asks its question and turns DMX Start
// and Stop off.
void withoutACard() {
    testing::ScriptedPlatform platform;
    testing::RecordingCardLibrary card;
    Win32DeskWindow window(::GetModuleHandleW(nullptr), platform, card);
    window.load();
    wchar_t className[64] = {};
    ::GetClassNameW(window.handle(), className, 64);
    check(utf8Text(className) == "TOLVA6", "the window's class is TOLVA6");
    check(text(window.handle()) == texts::kLoadCaption, "the caption it was created with stays");
    check(platform.boxes.size() == 1 && platform.boxes[0].style == MessageStyle::Question,
          "the question message, once");
    const HMENU bar = window.menu();
    // GetMenuState returns a set of flags, so the checks below test single bits with &.
    const auto state = [&](MenuItem item) {
        return ::GetMenuState(bar, Win32DeskWindow::menuCommand(item), MF_BYCOMMAND);
    };
    check((state(MenuItem::DMXSTART) & MF_GRAYED) && (state(MenuItem::DMXSTOP) & MF_GRAYED) &&
              !(state(MenuItem::DMXINIT) & MF_GRAYED),
          "DMX Start and Stop are off, Karte initalisieren on");
    placesFollowTheLayoutTable(window);
    placesFollowAnotherScreensDpi(window);
    tabOrderFollowsTheTabIndexes(window);
    menusHaveTheirCaptionsAndShortcuts(window);

    // F5 on a disabled item runs nothing.
    const std::size_t calls = card.calls.size();
    // Handed to preTranslate() directly, as the program's message loop does before it dispatches a
    // message. Only the card's call count is judged: it must be the same afterwards.
    MSG f5{window.handle(), WM_KEYDOWN, VK_F5, 1, 0, {}};
    window.preTranslate(f5);
    check(card.calls.size() == calls, "F5 without a card calls nothing");
}

// A folder with a 16-byte KVTDMX12.BIN, as the card initialisation loads it.
std::string imageFolder() {
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    // The process id in the name keeps two runs at the same time out of each other's folder.
    // GetTempPathW returns a path that ends in a backslash, so none is added.
    const std::wstring folder =
        std::wstring(temp) + L"tolva6-window-check-" + std::to_wstring(::GetCurrentProcessId());
    ::CreateDirectoryW(folder.c_str(), nullptr);
    const HANDLE file = ::CreateFileW((folder + L"\\KVTDMX12.BIN").c_str(), GENERIC_WRITE, 0,
                                      nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // The first byte is set and the other 15 are zero. The size is what counts: withACard()
    // expects " 16" in the title of the information message.
    const char image[16] = {0x12};
    DWORD written = 0;
    ::WriteFile(file, image, sizeof(image), &written, nullptr);
    ::CloseHandle(file);
    return utf8Text(folder);
}

// Runs the window's messages, its timer's ticks among them, until done() or the time is up;
// returns the milliseconds it ran.
template <typename Done>
DWORD pumpUntil(Done done, DWORD milliseconds) {
    const DWORD start = ::GetTickCount();
    // The elapsed time is an unsigned difference, so it stays right when the tick count wraps:
    // from 0xFFFFFFF0 to 0x10 is 0x20, or 32 ms. The wait sleeps until a message arrives or the
    // remaining time is over, and done() is asked again once the queue is empty.
    for (DWORD now = start; now - start < milliseconds && !done(); now = ::GetTickCount()) {
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds - (now - start), QS_ALLINPUT);
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
    }
    return ::GetTickCount() - start;
}

// A tick shows up as a call of vbDMXStop, but so does a stop from the menu. The total alone
// therefore says little; callers compare two readings.
std::size_t ticksOf(const testing::RecordingCardLibrary& card) {
    std::size_t stops = 0;
    for (const auto& call : card.calls) stops += call.function == "vbDMXStop" ? 1 : 0;
    return stops;
}

// One long session in which the steps build on each other: the fader level left by one check is
// the starting point of the next, and Ende comes last because it destroys the window. Keep the
// order when adding checks, or work out the later numbers again.
void withACard() {
    testing::ScriptedPlatform platform;
    testing::RecordingCardLibrary card;
    platform.directory = imageFolder();
    // Must be set before load(), which probes the card and, with these values, finds the Internet
    // card and starts the output.
    card.base = 256;
    card.memory[1017] = 128;
    Win32DeskWindow window(::GetModuleHandleW(nullptr), platform, card);
    window.load();
    check(platform.runtimeErrors.empty(), "no run-time error");
    check(text(window.handle()) == std::string(texts::kInternetCard) + texts::kCaptionSuffix,
          "the caption names the card type");
    check(platform.boxes.size() == 1 &&
              platform.boxes[0].title ==
                  std::string(texts::kInfoTitlePrefix) + " 16" + texts::kInfoTitleSuffix,
          "the information message names the 16 bytes loaded");
    const HMENU bar = window.menu();
    const auto checked = [&](MenuItem item) {
        return (::GetMenuState(bar, Win32DeskWindow::menuCommand(item), MF_BYCOMMAND) &
                MF_CHECKED) != 0;
    };
    check(checked(MenuItem::DMXSTART) && !checked(MenuItem::DMXSTOP),
          "the check mark is on DMX Start");

    // A slow machine may give fewer ticks, never more: each waits 50 ms after the last one.
    std::size_t ticks = ticksOf(card);
    // Stops after four ticks, about 200 ms, and gives a slow machine up to five seconds.
    const DWORD took = pumpUntil([&] { return ticksOf(card) - ticks >= 4; }, 5000);
    const std::size_t ran = ticksOf(card) - ticks;
    // The upper bound is the number of whole intervals plus one, for a tick that was already
    // nearly due when the measurement began: 210 ms allow 210 / 50 + 1 = 5 ticks.
    check(ran >= 4 && ran <= took / static_cast<DWORD>(layout::kTimerInterval) + 1,
          "the timer ticks, at most every 50 ms: " + std::to_string(ran) + " in " +
              std::to_string(took) + " ms");

    MSG f6{window.handle(), WM_KEYDOWN, VK_F6, 1, 0, {}};
    check(window.preTranslate(f6), "F6 is a shortcut key");
    // Read again after F6, because the stop itself calls vbDMXStop and would otherwise pass for a
    // tick. The 200 ms that follow would hold about four ticks if the timer were still running.
    ticks = ticksOf(card);
    pumpUntil([] { return false; }, 200);
    check(ticksOf(card) == ticks, "after F6 the timer is off");
    check(!checked(MenuItem::DMXSTART) && checked(MenuItem::DMXSTOP) &&
              card.calls.back().function == "vbDMXStop",
          "F6 stops the output and moves the check mark");

    // A scroll bar reports to its parent, so the message goes to the window with the bar's handle
    // as the second parameter. Fader 1 goes from 0 to 10 by a page up, then to 9 by a line down.
    const HWND fader = window.control(row("Fader", 0));
    ::SendMessageW(window.handle(), WM_VSCROLL, SB_PAGEUP, reinterpret_cast<LPARAM>(fader));
    check(
        window.form().values().Level[0] == 10 && text(window.control(row("AUSGABE", 0))) == " 10%",
        "a page up on fader 1 gives 10 % in its output field");
    ::SendMessageW(window.handle(), WM_VSCROLL, SB_LINEDOWN, reinterpret_cast<LPARAM>(fader));
    check(window.form().values().Level[0] == 9, "a line down gives 9 %");

    const HWND master = window.control(row("MASTER"));
    ::SendMessageW(window.handle(), WM_VSCROLL, SB_PAGEDOWN, reinterpret_cast<LPARAM>(master));
    // The page down takes the master from 100 to 90. Fader 1 stands at 9, and 9 * 90 / 100 = 8.1,
    // which gives 8.
    check(window.form().values().Level[0] == 8 && text(window.control(row("AUSGABE", 0))) == " 8%",
          "the master at 90 gives fader 1 at 9 a level of 8");

    const HWND flash = window.control(row("Flash", 0));
    ::SendMessageW(flash, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(3, 3));
    // The fader goes to 100 but the level is still scaled by the master: 100 * 90 / 100 = 90.
    check(window.faderValue(0) == 100 && window.form().values().Level[0] == 90,
          "the right button on flash 1 puts fader 1 at full, the master's level");
    ::SendMessageW(flash, WM_RBUTTONUP, 0, MAKELPARAM(3, 3));
    // The fader returns to where it stood before the flash, not to 0.
    check(window.faderValue(0) == 9, "its release puts fader 1 back at 9");
    ::SendMessageW(flash, WM_KEYDOWN, VK_SPACE, 0);
    ::SendMessageW(flash, WM_KEYUP, VK_SPACE, 0);
    check(window.faderValue(0) == 9, "Space on a flash button does nothing");

    const HWND patch = window.control(row("PATCH", 0));
    ::SendMessageW(patch, WM_KEYDOWN, VK_UP, 1);
    check(window.form().values().Patch[0] == 7 && text(patch) == " 7",
          "Up in patch field 1 skips the channels 2..6 and shows 7");
    ::SendMessageW(patch, WM_KEYDOWN, 'A', 1);
    check(window.form().values().Patch[0] == 7, "another key leaves the patch alone");

    // Noted here so that the banner and Ende are judged by the boxes they add themselves.
    const std::size_t boxes = platform.boxes.size();
    const HWND banner = window.control(row("Bild2"));
    ::SendMessageW(banner, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    check(platform.boxes.size() == boxes, "a press on the banner alone shows nothing");
    ::SendMessageW(banner, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    check(platform.boxes.size() == boxes + 1 && platform.boxes.back().title == texts::kPhoneTitle,
          "a click on the banner shows the telephone message");

    ::SendMessageW(window.handle(), WM_COMMAND,
                   MAKEWPARAM(Win32DeskWindow::menuCommand(MenuItem::Programmende), 1), 0);
    // The window has destroyed itself while the C++ object lives on, so handle() must be null from
    // here on.
    check(window.form().ended() && window.handle() == nullptr,
          "Ende with a card ends the program and destroys the window");
    check(platform.boxes.size() == boxes + 1, "Ende with a card shows no message");
}

}  // namespace

int main() {
    withoutACard();
    withACard();
    // With no failures the first format has no placeholder, and printf ignores the surplus
    // argument.
    std::printf(failures == 0 ? "all checks passed\n" : "%d check(s) failed\n", failures);
    return failures == 0 ? 0 : 1;
}
