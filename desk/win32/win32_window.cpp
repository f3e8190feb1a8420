// SPDX-License-Identifier: Apache-2.0
// Win32DeskWindow: builds TOLVA6 from the layout table with SCROLLBAR, BUTTON, EDIT and STATIC
// controls, draws the rectangle and the line beneath them, and turns messages into handler calls.
#include "win32_window.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "resources.h"
#include "tolva6/desk_texts.h"
#include "tolva6/wide_text.h"

namespace tolva6 {

namespace {

// Builds the desk's window and its child controls from the layout tables, then carries traffic
// both ways between Win32 and the form. Messages for the window pass from windowProc to onMessage,
// and those for a control pass through a subclass from controlProc to onControlMessage; both start
// the form's handlers through dispatch. The form answers through the setters near the end, which
// change the same Win32 state that the getters read back. Timer requests made while handlers run
// are held in timerWanted_ and timerRestart_ until applyTimer carries them out. Controls must
// exist before tooltips and placement, which work on their handles.
constexpr wchar_t kClassName[] = L"TOLVA6";
constexpr UINT_PTR kAutoXMit = 1;
constexpr int kFirstControlId = 100;
constexpr UINT kFirstMenuCommand = 1000;
constexpr int kWheelSteps = 3;  // fader steps per notch of the wheel, as a scroll bar takes lines
// WS_CLIPCHILDREN keeps paint from drawing the rectangle and line over the controls lying on them.
// windowSizeFor uses the same style, so the computed frame matches the real one.
constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;

COLORREF rgb(const layout::Rgb& colour) { return RGB(colour.red, colour.green, colour.blue); }

// What a newer Windows has, looked up so that the desk still starts on an older one.
template <typename Fn>
Fn user32(const char* name) {
    // user32.dll is already in the process, so its handle needs no loading or freeing. The result
    // is null where this Windows does not export the function, and callers test for that.
    const FARPROC proc = ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), name);
    // Fn has to match the export's exact signature and calling convention, since the casts check
    // nothing.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc));
}

UINT dpiOf(HWND hwnd) {
    // Looked up once, on the first call, and kept for the life of the program.
    static const auto getDpiForWindow = user32<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
    if (getDpiForWindow != nullptr && hwnd != nullptr) return getDpiForWindow(hwnd);
    const HDC screen = ::GetDC(nullptr);
    // Without the per-window function the whole screen's value is used, for example 96 at normal
    // scaling.
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return static_cast<UINT>(dpi);
}

// Turns a client area into the outer size that SetWindowPos wants. The TRUE in both calls adds
// room for the menu bar.
SIZE windowSizeFor(int clientWidth, int clientHeight, UINT dpi) {
    static const auto adjustForDpi =
        user32<BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi");
    RECT frame{0, 0, clientWidth, clientHeight};
    if (adjustForDpi != nullptr) {
        adjustForDpi(&frame, kWindowStyle, TRUE, 0, dpi);
    } else {
        ::AdjustWindowRectEx(&frame, kWindowStyle, TRUE, 0);
    }
    // The adjusted frame starts above and left of zero, so the size is a difference and not just
    // right and bottom.
    return {frame.right - frame.left, frame.bottom - frame.top};
}

// The right and bottom edges of a RECT lie just outside it: left 10 and width 20 give right 30,
// and the last pixel filled is 29.
RECT rectOf(const layout::PixelRect& place) {
    return {place.left, place.top, place.left + place.width, place.top + place.height};
}

// Builds the shift state as a sum of bits: Shift 1, Ctrl 2, Alt 4, so Shift with Alt gives 5.
// GetKeyState returns a negative number while a key is down.
int shiftState() {
    return (::GetKeyState(VK_SHIFT) < 0 ? 1 : 0) | (::GetKeyState(VK_CONTROL) < 0 ? 2 : 0) |
           (::GetKeyState(VK_MENU) < 0 ? 4 : 0);
}

// Finds the first row with this name, so it suits names that occur once. An unknown name yields
// the first row of the table, not an error.
const layout::ControlLayout& row(const char* name) {
    for (const auto& control : layout::kControls) {
        if (std::string_view(control.name) == name) return control;
    }
    return layout::kControls.front();
}

}  // namespace

Win32DeskWindow::Win32DeskWindow(HINSTANCE instance, DeskPlatform& platform, CardLibrary& card)
    : instance_(instance) {
    // The form receives this object as its controls before the window or any control has been
    // made.
    form_ = std::make_unique<Tolva6Form>(*this, platform, card);
    windowBack_ = ::CreateSolidBrush(rgb(layout::kWindowBack));
    // One brush serves both the painted rectangle and the transparent labels on it, which is what
    // makes the labels blend in.
    figurBack_ = ::CreateSolidBrush(rgb(row("Figur1").back));
    // Sizes of 0 load the bitmap at its own dimensions. The handle may be null, and drawItem then
    // leaves the banner plain.
    banner_ = static_cast<HBITMAP>(
        ::LoadImageW(instance_, MAKEINTRESOURCEW(kBannerBitmap), IMAGE_BITMAP, 0, 0, 0));

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &Win32DeskWindow::windowProc;
    windowClass.hInstance = instance_;
    windowClass.hIcon = ::LoadIconW(instance_, MAKEINTRESOURCEW(kProgramIcon));
    windowClass.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    windowClass.hbrBackground = windowBack_;
    windowClass.lpszClassName = kClassName;
    ::RegisterClassExW(&windowClass);

    // Hidden until Form_Load has run; the messages of the card initialisation stand alone.
    ::CreateWindowExW(0, kClassName, wideText(texts::kLoadCaption).c_str(), kWindowStyle,
                      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                      instance_, this);
    // window_ is already set here: windowProc stored it while CreateWindowExW was running. The
    // dots per inch must be known before fonts, places and the window size are worked out.
    dpi_ = dpiOf(window_);
    createMenus();
    createControls();
    createTooltips();
    placeControls();
    // show maximises the window, so this is the size it returns to when restored.
    const SIZE size = windowSizeFor(layout::toPixels(layout::kClientWidth, dpi_),
                                    layout::toPixels(layout::kClientHeight, dpi_), dpi_);
    ::SetWindowPos(window_, nullptr, 0, 0, size.cx, size.cy,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The first fader gets the focus when the window is first shown, because show and WM_SETFOCUS
    // both hand the focus to lastFocus_.
    lastFocus_ = named("Fader", 0).hwnd;
}

Win32DeskWindow::~Win32DeskWindow() {
    // Set before the window goes, because destroying it sends further messages and preTranslate
    // checks this flag.
    closing_ = true;
    // window_ is null if the window was closed earlier, as windowProc clears it on WM_NCDESTROY.
    // The window and its children go before the fonts and brushes they draw with.
    if (window_ != nullptr) ::DestroyWindow(window_);
    if (accelerators_ != nullptr) ::DestroyAcceleratorTable(accelerators_);
    for (HFONT font : fonts_) ::DeleteObject(font);
    // Transparent controls have no brush of their own; they borrow figurBack_, which is deleted
    // once below.
    for (const Control& control : controls_) {
        if (control.back != nullptr) ::DeleteObject(control.back);
    }
    ::DeleteObject(windowBack_);
    ::DeleteObject(figurBack_);
    if (banner_ != nullptr) ::DeleteObject(banner_);
}

// Has to run before a window is constructed, since createTooltips needs the tooltip class
// registered.
void Win32DeskWindow::initialiseCommonControls() {
    const INITCOMMONCONTROLSEX common{sizeof(common), ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&common);
}

void Win32DeskWindow::createControls() {
    // Windows steps through the controls with Tab in the order they were made: the tab order.
    controls_.reserve(layout::kControls.size());
    for (const layout::ControlLayout* row : layout::tabOrder()) {
        // Labels and the picture box keep this default class; the other kinds replace it.
        const wchar_t* windowClass = L"STATIC";
        DWORD style = WS_CHILD | WS_VISIBLE;
        std::wstring text = row->caption != nullptr ? wideText(row->caption) : std::wstring();
        switch (row->kind) {
            case layout::Kind::TextField:
                windowClass = L"EDIT";
                // Being multi-line, the field would claim the Tab key, which onControlMessage
                // undoes in its answer to WM_GETDLGCODE.
                style |= WS_TABSTOP | ES_MULTILINE | ES_RIGHT | ES_AUTOHSCROLL;
                text = wideText(layout::kFieldDesignText);
                break;
            case layout::Kind::ScrollBar:
                windowClass = L"SCROLLBAR";
                style |= WS_TABSTOP | SBS_VERT;
                break;
            case layout::Kind::PushButton:
                windowClass = L"BUTTON";
                // Owner-drawn, so the button's face comes from drawItem by way of WM_DRAWITEM.
                style |= WS_TABSTOP | BS_OWNERDRAW;
                break;
            case layout::Kind::Label:
                // SS_NOPREFIX shows an ampersand in a caption as it is instead of underlining the
                // next letter.
                style |= SS_NOPREFIX | SS_CENTERIMAGE |
                         (row->align == layout::Align::Centre ? SS_CENTER : SS_LEFT);
                break;
            case layout::Kind::PictureBox:
                // Without SS_NOTIFY a static control lets the mouse through to its parent, and the
                // click handling in onControlMessage would see nothing.
                style |= WS_TABSTOP | WS_BORDER | SS_OWNERDRAW | SS_NOTIFY;
                break;
            case layout::Kind::Line:
            case layout::Kind::Rectangle:
                // The continue belongs to the for loop, so these rows get no entry in controls_
                // and no lookup there finds them.
                continue;  // drawn by the window itself, beneath the controls
        }
        // The number follows the row's place in kControls, not the tab order: the row at index 5
        // gets 105.
        const auto id = kFirstControlId + static_cast<int>(row - layout::kControls.data());
        Control control;
        control.row = row;
        // Made with no size; placeControls gives each control its font and place afterwards.
        control.hwnd = ::CreateWindowExW(0, windowClass, text.c_str(), style, 0, 0, 0, 0, window_,
                                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                         instance_, nullptr);
        // A null brush is the mark of a transparent control, and controlColours tests for it.
        if (!row->transparent) control.back = ::CreateSolidBrush(rgb(row->back));
        // Stored before subclassing, because the subclass id is the entry's index and controlProc
        // looks the control up by it. The order of controls_ must therefore not change later.
        controls_.push_back(control);
        ::SetWindowSubclass(control.hwnd, &Win32DeskWindow::controlProc, controls_.size() - 1,
                            reinterpret_cast<DWORD_PTR>(this));
        if (row->kind == layout::Kind::TextField) {
            // Limits typing and pasting only: text set by the program shows whole.
            ::SendMessageW(control.hwnd, EM_SETLIMITTEXT, layout::kTypedLimit, 0);
        }
        if (row->kind == layout::Kind::ScrollBar) {
            // The desk's 100 is the top end: the bar holds 100 - value.
            SCROLLINFO info{sizeof(info), SIF_RANGE | SIF_POS | SIF_PAGE, 0, 100, 0, 0, 0};
            // MASTER starts at bar position 0, which is desk value 100, and the other faders start
            // at position 100, which is 0. The page size of 0 leaves the full range from 0 to 100
            // within the thumb's reach.
            info.nPos = std::string_view(row->name) == "MASTER" ? 0 : 100;
            ::SetScrollInfo(control.hwnd, SB_CTL, &info, FALSE);
        }
    }
}

void Win32DeskWindow::createMenus() {
    menuBar_ = ::CreateMenu();
    std::vector<HMENU> menus;
    for (const auto& menu : layout::kMenus) {
        // Menus are stored in the order of kMenus, and an item's menu value is used as the index
        // below, so the two orders must agree.
        menus.push_back(::CreatePopupMenu());
        ::AppendMenuW(menuBar_, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(menus.back()),
                      wideText(menu.caption).c_str());
    }
    std::vector<ACCEL> keys;
    for (const auto& item : layout::kMenuItems) {
        // The tab character puts the shortcut's text in the right-hand column. That text is only
        // for show; the key that works is the one added to keys.
        const std::string caption = std::string(item.caption) + "\t" + item.shortcutText;
        ::AppendMenuW(menus[static_cast<std::size_t>(item.menu)], MF_STRING, menuCommand(item.item),
                      wideText(caption).c_str());
        // The shortcut sends the same command number as the menu item, so both reach onCommand.
        // FVIRTKEY matches the key itself rather than a character, so Caps Lock makes no
        // difference.
        keys.push_back({static_cast<BYTE>(FVIRTKEY | (item.shortcut.control ? FCONTROL : 0)),
                        static_cast<WORD>(item.shortcut.virtualKey),
                        static_cast<WORD>(menuCommand(item.item))});
    }
    ::SetMenu(window_, menuBar_);
    accelerators_ = ::CreateAcceleratorTableW(keys.data(), static_cast<int>(keys.size()));
}

void Win32DeskWindow::createTooltips() {
    tooltips_ =
        ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                          WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                          CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr, instance_, nullptr);
    tooltipTexts_.reserve(controls_.size());  // the tools keep pointers into these texts
    // TTF_SUBCLASS lets the tooltip window watch the mouse over each control by itself, so no
    // message has to be passed on to it.
    for (const Control& control : controls_) {
        if (control.row->tooltip == nullptr) continue;
        // A short text can lie inside the string object, so if the vector grew, the pointers
        // handed out earlier would dangle. The reserve above rules that out.
        tooltipTexts_.push_back(wideText(control.row->tooltip));
        TOOLINFOW tool{};
        tool.cbSize = sizeof(tool);
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = window_;
        tool.uId = reinterpret_cast<UINT_PTR>(control.hwnd);
        tool.lpszText = tooltipTexts_.back().data();
        ::SendMessageW(tooltips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

// Fonts and places at the window's dots per inch; again whenever it moves to another screen.
void Win32DeskWindow::placeControls() {
    // WM_SETFONT passes on only a handle, so fonts_ must keep each font until this function runs
    // again or the window is destroyed.
    for (HFONT font : fonts_) ::DeleteObject(font);
    fonts_.clear();
    for (const Control& control : controls_) {
        const layout::ControlLayout& row = *control.row;
        const HFONT font = ::CreateFontW(
            -static_cast<int>(std::lround(row.font.points * dpi_ / 72.0)), 0, 0, 0, FW_BOLD,
            row.font.italic, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
            DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, wideText(layout::kFontFace).c_str());
        fonts_.push_back(font);
        ::SendMessageW(control.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        if (row.kind == layout::Kind::TextField) {
            // The whole width for the text: " 50%" fills a field of 375 twips.
            ::SendMessageW(control.hwnd, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
        }
        layout::PixelRect place = layout::pixelPlace(row, dpi_);
        // These controls keep the left and top from the table, but take their size from the
        // caption measured in the new font. The font must be selected into the device context
        // first, or the measure would be that of the default font.
        if (row.sizedToText) {
            const std::wstring caption = wideText(row.caption);
            const HDC dc = ::GetDC(control.hwnd);
            const HGDIOBJ old = ::SelectObject(dc, font);
            SIZE size{};
            ::GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &size);
            ::SelectObject(dc, old);
            ::ReleaseDC(control.hwnd, dc);
            place.width = size.cx;
            place.height = size.cy;
        }
        ::SetWindowPos(control.hwnd, nullptr, place.left, place.top, place.width, place.height,
                       SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ::InvalidateRect(window_, nullptr, TRUE);
}

void Win32DeskWindow::load() {
    dispatch([this] { form_->Form_Load(); });
}

void Win32DeskWindow::show() {
    ::ShowWindow(window_, SW_SHOWMAXIMIZED);
    ::UpdateWindow(window_);
    // Before the first activation this is the fader chosen in the constructor.
    if (lastFocus_ != nullptr) ::SetFocus(lastFocus_);
}

// Compares addresses, not contents, so the argument must be an element of layout::kControls
// itself; a copy would never match. Lines and rectangles give null.
HWND Win32DeskWindow::control(const layout::ControlLayout& wanted) const {
    for (const Control& control : controls_) {
        if (control.row == &wanted) return control.hwnd;
    }
    return nullptr;
}

// Item value 3 becomes command 1003. onCommand finds the item again by computing this for each row
// and comparing.
UINT Win32DeskWindow::menuCommand(MenuItem item) {
    return kFirstMenuCommand + static_cast<UINT>(item);
}

// A handler that opens a message box is still running, so its timer request is still held back.
// Applying it here lets the timer start or stop before the wait begins.
void Win32DeskWindow::beforeWait() { applyTimer(); }

// The order matters: shortcuts while the mouse is captured, then the accelerator table, then
// dialog keys such as Tab. True tells the message loop that the message is used up.
bool Win32DeskWindow::preTranslate(MSG& msg) {
    if (window_ == nullptr || closing_) return false;
    // Windows takes an accelerator's key but sends no command while a control holds the mouse,
    // as a flash button does while it is held; the desk's shortcut keys work then too.
    if (msg.message == WM_KEYDOWN && ::GetCapture() != nullptr) {
        const bool control = ::GetKeyState(VK_CONTROL) < 0;
        const bool others = ::GetKeyState(VK_SHIFT) < 0 || ::GetKeyState(VK_MENU) < 0;
        for (const auto& item : layout::kMenuItems) {
            // The modifiers must match exactly: a shortcut without Ctrl does not fire while Ctrl
            // is down, and Shift or Alt rules out every shortcut.
            if (static_cast<int>(msg.wParam) == item.shortcut.virtualKey &&
                control == item.shortcut.control && !others) {
                onCommand(menuCommand(item.item));
                // The key is used up even if onCommand finds the item disabled.
                return true;
            }
        }
    }
    if (accelerators_ != nullptr && ::TranslateAcceleratorW(window_, accelerators_, &msg)) {
        return true;
    }
    // IsDialogMessageW dispatches the messages it accepts, so after true the loop must not
    // dispatch them a second time.
    return ::IsDialogMessageW(window_, &msg) != 0;
}

// --- Messages of the window ---

LRESULT CALLBACK Win32DeskWindow::windowProc(HWND hwnd, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    if (message == WM_NCCREATE) {
        // The object's address is the last argument of CreateWindowExW. Storing it this early lets
        // the later messages of the creation reach onMessage.
        auto* self =
            static_cast<Win32DeskWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->window_ = hwnd;
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Win32DeskWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Some messages arrive before WM_NCCREATE, when no object is attached yet.
    if (self == nullptr) return ::DefWindowProcW(hwnd, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        // This is the window's last message. A null window_ tells the destructor, preTranslate and
        // applyTimer that nothing is left to act on.
        self->window_ = nullptr;
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    }
    return self->onMessage(message, wParam, lParam);
}

LRESULT Win32DeskWindow::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            paint();
            return 0;
        case WM_TIMER:
            if (wParam == kAutoXMit) {
                LARGE_INTEGER now;
                ::QueryPerformanceCounter(&now);
                // Taken before the handler runs, so that tickJustBegan can tell how far into the
                // tick a timer restart comes.
                tickBegan_ = now.QuadPart;
                inTick_ = true;
                dispatch([this] { form_->AutoXMit_Timer(); });
                // Cleared only after dispatch returns, so that a restart asked for by the handler
                // still counts as part of the tick.
                inTick_ = false;
            }
            return 0;
        case WM_COMMAND:
            // Menu items and their shortcut keys; the controls' notifications mean nothing here.
            if (lParam == 0) onCommand(LOWORD(wParam));
            return 0;
        case WM_VSCROLL:
            onScroll(reinterpret_cast<HWND>(lParam), LOWORD(wParam));
            return 0;
        case WM_DRAWITEM:
            drawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORSTATIC:
            return controlColours(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
        case WM_ACTIVATE:
            // As a dialog does: the control that had the focus gets it back.
            if (LOWORD(wParam) == WA_INACTIVE) {
                const HWND focus = ::GetFocus();
                // IsChild keeps lastFocus_ to controls of this window.
                if (focus != nullptr && ::IsChild(window_, focus)) lastFocus_ = focus;
            } else if (lastFocus_ != nullptr && !::IsIconic(window_)) {
                ::SetFocus(lastFocus_);
                // Returning here skips the default handling, which would put the focus on the
                // window itself.
                return 0;
            }
            break;
        case WM_SETFOCUS:
            // The window itself has no use for the keyboard, so the focus goes straight on to a
            // control.
            if (lastFocus_ != nullptr) ::SetFocus(lastFocus_);
            return 0;
        case WM_DPICHANGED: {
            // Must be set before placeControls, which works out every font and place from it.
            dpi_ = HIWORD(wParam);
            placeControls();
            const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
            ::SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                           suggested->right - suggested->left, suggested->bottom - suggested->top,
                           SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_CLOSE:
            // The frame, Alt+F4 and the system menu end without the exit message and leave the
            // card's output running.
            closing_ = true;
            // With this cleared, a later applyTimer cannot start the timer again.
            timerWanted_ = false;
            ::KillTimer(window_, kAutoXMit);
            ::DestroyWindow(window_);
            return 0;
        case WM_DESTROY:
            ::PostQuitMessage(0);
            // Each way of ending comes through here, whether WM_CLOSE, endProgram or the
            // destructor, and the posted quit message stops the message loop.
            return 0;
        default:
            break;
    }
    return ::DefWindowProcW(window_, message, wParam, lParam);
}

void Win32DeskWindow::paint() {
    PAINTSTRUCT ps;
    const HDC dc = ::BeginPaint(window_, &ps);
    // A system brush belongs to Windows and must not be deleted.
    const HBRUSH ink = ::GetSysColorBrush(COLOR_WINDOWTEXT);
    // Rows are drawn in table order, so a later shape lies over an earlier one. The rectangle is
    // filled before it is framed, or the fill would cover its border.
    for (const auto& row : layout::kControls) {
        const RECT place = rectOf(layout::pixelPlace(row, dpi_));
        if (row.kind == layout::Kind::Rectangle) {
            ::FillRect(dc, &place, figurBack_);
            ::FrameRect(dc, &place, ink);
        } else if (row.kind == layout::Kind::Line) {
            ::FillRect(dc, &place, ink);
        }
    }
    ::EndPaint(window_, &ps);
}

// Sets the text colours in dc and returns the brush for the background. Windows does not take over
// that brush, so it has to be one this object keeps.
LRESULT Win32DeskWindow::controlColours(HDC dc, HWND hwnd) {
    const Control* control = controlOf(hwnd);
    if (control == nullptr) return reinterpret_cast<LRESULT>(windowBack_);
    ::SetTextColor(dc, rgb(control->row->text));
    if (control->back == nullptr) {
        // Transparent: every label lies on the rectangle Figur1, whose fill shows through.
        ::SetBkMode(dc, TRANSPARENT);
        return reinterpret_cast<LRESULT>(figurBack_);
    }
    ::SetBkColor(dc, rgb(control->row->back));
    // The brush fills the control while the background colour fills behind the letters, so both
    // must be the same colour.
    return reinterpret_cast<LRESULT>(control->back);
}

void Win32DeskWindow::drawItem(const DRAWITEMSTRUCT& item) {
    const Control* control = controlOf(item.hwndItem);
    if (control == nullptr) return;
    // A copy, since the focus frames below shrink it and the item is const.
    RECT box = item.rcItem;
    const HDC dc = item.hDC;
    ::FillRect(dc, &box, control->back);
    if (control->row->kind == layout::Kind::PushButton) {
        // The flash colour fills the whole face of the button.
        const bool down = (item.itemState & ODS_SELECTED) != 0;
        ::DrawEdge(dc, &box, down ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
        // While the button is down its caption moves one pixel right and down, along with the
        // sunken edge.
        RECT text = box;
        if (down) ::OffsetRect(&text, 1, 1);
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, rgb(control->row->text));
        const std::wstring caption = wideText(control->row->caption);
        ::DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &text,
                    DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if ((item.itemState & ODS_FOCUS) != 0) {
            ::InflateRect(&box, -3, -3);
            ::DrawFocusRect(dc, &box);
        }
        return;
    }
    // The banner: the bitmap unscaled from the top left corner, cut off at the box.
    if (banner_ != nullptr) {
        // The two colours set below matter for a one-bit bitmap, where they replace its 0 and 1
        // pixels; a colour bitmap ignores them.
        const HDC picture = ::CreateCompatibleDC(dc);
        // The former bitmap goes back in before the device context is deleted, because a bitmap
        // can be selected into only one at a time.
        const HGDIOBJ old = ::SelectObject(picture, banner_);
        ::SetTextColor(dc, RGB(0, 0, 0));
        ::SetBkColor(dc, RGB(255, 255, 255));
        ::BitBlt(dc, box.left, box.top, box.right - box.left, box.bottom - box.top, picture, 0, 0,
                 SRCCOPY);
        ::SelectObject(picture, old);
        ::DeleteDC(picture);
    }
    // The redraw that makes this frame appear or vanish is asked for in onControlMessage, when the
    // banner gains or loses the focus.
    if (::GetFocus() == item.hwndItem) {
        ::InflateRect(&box, -1, -1);
        ::DrawFocusRect(dc, &box);
    }
}

// Reached from WM_COMMAND and directly from preTranslate. A number that matches no item does
// nothing.
void Win32DeskWindow::onCommand(UINT id) {
    for (const auto& item : layout::kMenuItems) {
        const UINT command = menuCommand(item.item);
        if (command != id) continue;
        // A disabled item does nothing, by click or by its shortcut key.
        if ((::GetMenuState(menuBar_, command, MF_BYCOMMAND) & (MF_DISABLED | MF_GRAYED)) != 0) {
            return;
        }
        const auto handler = Tolva6Form::clickHandler(item.item);
        dispatch([&] { (form_.get()->*handler)(); });
        return;
    }
}

// --- Faders ---

int Win32DeskWindow::deskValue(const Control& bar) const {
    // Scroll bars count from the top down and the desk from the bottom up: bar position 30 is desk
    // value 70.
    return 100 - ::GetScrollPos(bar.hwnd, SB_CTL);
}

void Win32DeskWindow::onScroll(HWND hwnd, int request) {
    Control* bar = controlOf(hwnd);
    if (bar == nullptr) return;
    int position = ::GetScrollPos(hwnd, SB_CTL);
    // While the thumb is dragged GetScrollPos still gives the old position, so the place under the
    // mouse is read as nTrackPos.
    SCROLLINFO info{sizeof(info), SIF_TRACKPOS, 0, 0, 0, 0, 0};
    switch (request) {
        // Up means a smaller position and a larger desk value: from position 40, which is 60, a
        // page up leads to 30, which is 70.
        case SB_LINEUP:
            position -= 1;
            break;
        case SB_LINEDOWN:
            position += 1;
            break;
        case SB_PAGEUP:
            position -= 10;
            break;
        case SB_PAGEDOWN:
            position += 10;
            break;
        case SB_TOP:
            position = 0;
            break;
        case SB_BOTTOM:
            position = 100;
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            ::GetScrollInfo(hwnd, SB_CTL, &info);
            position = info.nTrackPos;
            break;
        default:
            // The message that closes every scroll action ends here too, so it raises no event of
            // its own.
            return;
    }
    // A line up at position 0 gives -1 and is brought back to 0; moveFader then sees no change and
    // raises nothing.
    position = std::clamp(position, 0, 100);
    if (request == SB_THUMBPOSITION) {
        // The end of a drag is a change even where the thumb already stands.
        ::SetScrollPos(hwnd, SB_CTL, position, TRUE);
        followWithFocusThumb(hwnd);
        // The drag's last step has usually set this position already, and moveFader would return
        // early on an equal one. Passing -1 skips that comparison.
        moveFader(*bar, -1, false);
        return;
    }
    moveFader(*bar, position, request == SB_THUMBTRACK);
}

// position -1: raise the change event where the bar stands.
void Win32DeskWindow::moveFader(Control& bar, int position, bool dragging) {
    // The bar is moved before the handler runs, so a handler that reads the fader's value gets the
    // new one.
    if (position >= 0) {
        if (position == ::GetScrollPos(bar.hwnd, SB_CTL)) return;
        ::SetScrollPos(bar.hwnd, SB_CTL, position, TRUE);
        followWithFocusThumb(bar.hwnd);
    }
    const auto index = static_cast<std::int16_t>(bar.row->index);
    // A negative index stands for the master, which has handlers of its own. Dragging raises the
    // scroll event, and other moves raise the change event.
    if (index < 0) {
        if (dragging) {
            dispatch([this] { form_->MASTER_Scroll(); });
        } else {
            dispatch([this] { form_->Master_Change(); });
        }
    } else if (dragging) {
        dispatch([&] { form_->Fader_Scroll(index); });
    } else {
        dispatch([&] { form_->Fader_Change(index); });
    }
}

// A scroll bar with the focus marks its thumb with a caret, which a new position set by the
// program leaves behind unless it is moved along.
void Win32DeskWindow::followWithFocusThumb(HWND bar) {
    // The caret is shared by the thread's windows, so moving it for a bar without the focus would
    // shift another control's caret.
    if (::GetFocus() != bar) return;
    SCROLLBARINFO info{};
    info.cbSize = sizeof(info);
    if (::GetScrollBarInfo(bar, OBJID_CLIENT, &info)) ::SetCaretPos(1, info.xyThumbTop + 1);
}

// --- Messages of the controls ---

LRESULT CALLBACK Win32DeskWindow::controlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                              UINT_PTR id, DWORD_PTR self) {
    if (message == WM_NCDESTROY) {
        ::RemoveWindowSubclass(hwnd, &Win32DeskWindow::controlProc, id);
        return ::DefSubclassProc(hwnd, message, wParam, lParam);
    }
    auto* window = reinterpret_cast<Win32DeskWindow*>(self);
    // id is the control's index in controls_, as given when it was subclassed.
    return window->onControlMessage(window->controls_[id], message, wParam, lParam);
}

// A return ends the message here; a break passes it on to the control's own procedure at the
// bottom.
LRESULT Win32DeskWindow::onControlMessage(Control& control, UINT message, WPARAM wParam,
                                          LPARAM lParam) {
    const HWND hwnd = control.hwnd;
    switch (control.row->kind) {
        case layout::Kind::TextField:
            if (message == WM_KEYDOWN && std::string_view(control.row->name) == "PATCH") {
                // Before the field handles the key, which it then does as usual.
                const auto index = static_cast<std::int16_t>(control.row->index);
                const int key = static_cast<int>(wParam);
                const int shift = shiftState();
                dispatch([&] { form_->PATCH_KeyDown(index, key, shift); });
                // The handler may have ended the program and destroyed this field, so the key must
                // not be passed on to it.
                if (closing_ || form_->ended()) return 0;
            }
            if (message == WM_SETCURSOR && LOWORD(lParam) == HTCLIENT) {
                ::SetCursor(::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)));  // IDC_ARROW
                return TRUE;
            }
            // Keeps the edit control's own right-click menu from opening.
            if (message == WM_CONTEXTMENU) return 0;
            if (message == WM_GETDLGCODE) {
                // A multi-line field would take Tab for itself; here Tab moves on.
                LRESULT code = ::DefSubclassProc(hwnd, message, wParam, lParam);
                // The flags are cleared only when the question is about Tab, so the field keeps
                // its other keys.
                if (wParam == VK_TAB)
                    code &= ~static_cast<LRESULT>(DLGC_WANTALLKEYS | DLGC_WANTTAB);
                return code;
            }
            break;
        case layout::Kind::ScrollBar:
            if (message == WM_MOUSEWHEEL) {
                // Turning the wheel away from the user gives positive notches: one notch takes
                // position 50 to 47, which raises the desk value from 50 to 53.
                const int notches = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
                const int position =
                    std::clamp(::GetScrollPos(hwnd, SB_CTL) - notches * kWheelSteps, 0, 100);
                moveFader(control, position, false);
                return 0;
            }
            break;
        case layout::Kind::PushButton:
            if (flashMouse(control, message, wParam, lParam)) return 0;
            // Space and Enter do nothing on a flash button.
            if ((message == WM_KEYDOWN || message == WM_KEYUP || message == WM_CHAR) &&
                (wParam == VK_SPACE || wParam == VK_RETURN || wParam == ' ')) {
                return 0;
            }
            break;
        case layout::Kind::PictureBox:
            switch (message) {
                case WM_LBUTTONDOWN:
                case WM_LBUTTONDBLCLK:
                    // A Tab stop, but a click leaves the focus where it is.
                    control.pressed = true;
                    ::SetCapture(hwnd);
                    return 0;
                case WM_LBUTTONUP: {
                    const bool wasPressed = control.pressed;
                    // The flag is cleared before the handler runs, because a handler may show a
                    // message box and let further messages in.
                    control.pressed = false;
                    if (::GetCapture() == hwnd) ::ReleaseCapture();
                    RECT inside;
                    ::GetClientRect(hwnd, &inside);
                    // With the mouse captured, the point can lie left of or above the control, so
                    // the coordinates must be read as signed numbers.
                    const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
                    // Counts as a click only if the press began on the banner and the release is
                    // still inside it.
                    if (wasPressed && ::PtInRect(&inside, at)) {
                        dispatch([this] { form_->Bild2_Click(); });
                    }
                    return 0;
                }
                case WM_SETFOCUS:
                case WM_KILLFOCUS:
                    ::InvalidateRect(hwnd, nullptr, FALSE);
                    break;
                default:
                    break;
            }
            break;
        default:
            break;
    }
    return ::DefSubclassProc(hwnd, message, wParam, lParam);
}

// Any mouse button flashes: press and release go to the handlers with the button's code
// (1 left, 2 right, 4 middle), the shift state and the point in twips.
bool Win32DeskWindow::flashMouse(Control& control, UINT message, WPARAM wParam, LPARAM lParam) {
    int button = 0;
    bool down = false;
    switch (message) {
        case WM_LBUTTONDOWN:
        // The second press of a quick pair arrives as a double click; without these cases fast
        // flashing would lose every other press.
        case WM_LBUTTONDBLCLK:
            button = 1;
            down = true;
            break;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
            button = 2;
            down = true;
            break;
        case WM_MBUTTONDOWN:
        case WM_MBUTTONDBLCLK:
            button = 4;
            down = true;
            break;
        case WM_LBUTTONUP:
            button = 1;
            break;
        case WM_RBUTTONUP:
            button = 2;
            break;
        case WM_MBUTTONUP:
            button = 4;
            break;
        default:
            return false;
    }
    const HWND hwnd = control.hwnd;
    // Shift and Ctrl come with the message itself. Alt has no flag there, so its key state is
    // asked for.
    const int shift = ((wParam & MK_SHIFT) != 0 ? 1 : 0) | ((wParam & MK_CONTROL) != 0 ? 2 : 0) |
                      (::GetKeyState(VK_MENU) < 0 ? 4 : 0);
    // There are 1440 twips to the inch: 48 pixels at 96 dots per inch make 720.
    const auto twips = [this](int pixels) { return static_cast<float>(pixels * 1440.0 / dpi_); };
    const float x = twips(GET_X_LPARAM(lParam));
    const float y = twips(GET_Y_LPARAM(lParam));
    const auto index = static_cast<std::int16_t>(control.row->index);
    if (down) {
        // The button looks pressed and keeps the mouse until every button is up.
        ::SetFocus(hwnd);
        ::SetCapture(hwnd);
        ::SendMessageW(hwnd, BM_SETSTATE, TRUE, 0);
        dispatch([&] { form_->Flash_MouseDown(index, button, shift, x, y); });
    } else {
        // On a release wParam lists the buttons still held. If left and right are down and right
        // goes up, the left flag remains: the button stays pressed and keeps the mouse, but the
        // release still reaches the handler.
        const WPARAM others = wParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON);
        if (others == 0) {
            ::SendMessageW(hwnd, BM_SETSTATE, FALSE, 0);
            if (::GetCapture() == hwnd) ::ReleaseCapture();
        }
        dispatch([&] { form_->Flash_MouseUp(index, button, shift, x, y); });
    }
    // The caller then returns 0, so the button class never handles these presses itself; that is
    // why the pressed look is set by hand with BM_SETSTATE.
    return true;
}

// Null for any window that is not in controls_. The pointer stays valid because nothing is added
// after construction.
Win32DeskWindow::Control* Win32DeskWindow::controlOf(HWND hwnd) {
    for (Control& control : controls_) {
        if (control.hwnd == hwnd) return &control;
    }
    return nullptr;
}

// Faders and fields share a name within their group, so the index is needed as well. If nothing
// matches, the first control is returned, so callers must pass a pair that exists.
Win32DeskWindow::Control& Win32DeskWindow::named(const char* name, int index) {
    for (Control& control : controls_) {
        if (std::string_view(control.row->name) == name && control.row->index == index) {
            return control;
        }
    }
    return controls_.front();
}

// --- DeskControls ---

std::int16_t Win32DeskWindow::faderValue(int index) const {
    // The kind is compared too, because text fields and buttons carry indexes of their own.
    for (const Control& control : controls_) {
        if (control.row->kind == layout::Kind::ScrollBar && control.row->index == index) {
            return static_cast<std::int16_t>(deskValue(control));
        }
    }
    return 0;
}

// A value of 70 moves the bar to 30, and a value the fader already has raises nothing. The value
// must lie between 0 and 100, since moveFader gives a negative position another meaning.
void Win32DeskWindow::setFaderValue(int index, std::int16_t value) {
    // As the toolkit does: a new value raises the fader's change event.
    moveFader(named("Fader", index), 100 - value, false);
}

// Relies on the master's row having index -1 in the layout table.
std::int16_t Win32DeskWindow::masterValue() const { return faderValue(-1); }

void Win32DeskWindow::setPatchText(int index, const std::string& text) {
    ::SetWindowTextW(named("PATCH", index).hwnd, wideText(text).c_str());
}

void Win32DeskWindow::setOutputText(int index, const std::string& text) {
    ::SetWindowTextW(named("AUSGABE", index).hwnd, wideText(text).c_str());
}

// onCommand reads this menu state back, so greying an item blocks its shortcut key as well.
void Win32DeskWindow::setMenuEnabled(MenuItem item, bool enabled) {
    ::EnableMenuItem(menuBar_, menuCommand(item),
                     MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

void Win32DeskWindow::setMenuChecked(MenuItem item, bool checked) {
    ::CheckMenuItem(menuBar_, menuCommand(item),
                    MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

void Win32DeskWindow::setTimerEnabled(bool enabled) {
    // Applied when the handlers are done or wait: no tick can run before either.
    timerWanted_ = enabled;
    // Kept apart from timerWanted_, so that switching off and on again within one handler still
    // gives a fresh interval, although the wanted state ends as it began.
    if (enabled) timerRestart_ = true;
    // Outside any handler there is nothing to wait for, so the change takes effect at once.
    if (handlersRunning_ == 0) applyTimer();
}

void Win32DeskWindow::applyTimer() {
    if (window_ == nullptr) return;
    if (timerWanted_ && timerRestart_) {
        // SetTimer on a running timer replaces it: a fresh interval. Every tick restarts its
        // timer so; when that comes within a millisecond of the tick, the running timer's next
        // tick is one interval away already, give or take less than any Windows timer's step
        // (10 to 16 ms), and the call is left out: under Wine it is one of the five wineserver
        // requests of a tick.
        if (!(timerRunning_ && inTick_ && tickJustBegan()))
            ::SetTimer(window_, kAutoXMit, layout::kTimerInterval, nullptr);
        // Also true when SetTimer was left out, as the timer was running already in that case.
        timerRunning_ = true;
    } else if (!timerWanted_ && timerRunning_) {
        ::KillTimer(window_, kAutoXMit);
        timerRunning_ = false;
    }
    // Cleared on every path, so that further calls before the next request change nothing.
    timerRestart_ = false;
}

bool Win32DeskWindow::tickJustBegan() const {
    LARGE_INTEGER now;
    LARGE_INTEGER frequency;
    ::QueryPerformanceCounter(&now);
    ::QueryPerformanceFrequency(&frequency);
    // Tests for less than a millisecond without dividing: at 10,000,000 counts a second, 9,999
    // counts pass and 10,000 do not.
    return (now.QuadPart - tickBegan_) * 1000 < frequency.QuadPart;
}

void Win32DeskWindow::setCaption(const std::string& caption) {
    ::SetWindowTextW(window_, wideText(caption).c_str());
}

void Win32DeskWindow::endProgram() {
    // DestroyWindow does its work before it returns, so a handler that calls this goes on without
    // a window. onControlMessage checks closing_ after the key handler for that reason.
    closing_ = true;
    timerWanted_ = false;
    ::KillTimer(window_, kAutoXMit);
    ::DestroyWindow(window_);
}

}  // namespace tolva6
