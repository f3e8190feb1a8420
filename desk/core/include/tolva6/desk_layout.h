// SPDX-License-Identifier: Apache-2.0
// The window TOLVA6 as every face builds it: each control's place in twips, colours, font,
// caption, tooltip and tab index, the menus with their shortcuts, and twips to pixels.
#pragma once

#include <array>
#include <cstdint>

#include "tolva6/desk_controls.h"

namespace tolva6::layout {

struct Rgb {
    std::uint8_t red, green, blue;
};

// A place in twips (1/1440 inch) from the top left corner of the client area.
struct TwipsRect {
    int left, top, width, height;
};

struct PixelRect {
    int left, top, width, height;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// Twips at the screen's dots per inch, rounded to the nearest pixel: 15 twips a pixel at 96.
int toPixels(int twips, double dpi);
PixelRect toPixels(const TwipsRect& place, double dpi);

enum class Kind { TextField, ScrollBar, PushButton, Label, PictureBox, Line, Rectangle };
enum class Align { Left, Centre, Right };

// Every text of the window is bold "MS Sans Serif" (a face only Windows has; others map it).
inline constexpr const char* kFontFace = "MS Sans Serif";
struct Font {
    double points;
    bool italic;
};

struct ControlLayout {
    const char* name;  // "PATCH", "MASTER", ...
    int index;         // the channel of an array member, 0..5; -1 for a single control
    Kind kind;
    // A line runs from (left, top) over width twips, one pixel high. A label sized to its text
    // has its design size here.
    TwipsRect place;
    Rgb back;
    bool transparent;  // the rectangle beneath shows through
    Rgb text;
    Font font;
    Align align;
    const char* caption;  // nullptr where there is none
    const char* tooltip;  // nullptr where there is none
    bool sizedToText;
    int tabIndex;  // unique 0..29; -1 for the line and the rectangle, which have none
};

inline constexpr int kClientWidth = 8145;  // the restored window's client area, in twips
inline constexpr int kClientHeight = 5370;
inline constexpr Rgb kWindowBack{255, 255, 255};
// Text fields: at most three characters can be typed; text set by the program shows whole.
inline constexpr int kTypedLimit = 3;
inline constexpr const char* kFieldDesignText = "000";

namespace detail {

inline constexpr Rgb kGrey64{64, 64, 64};
inline constexpr Rgb kWhite{255, 255, 255};
inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kGreen{0, 192, 0};
inline constexpr Font kSmall{8.25, false};
inline constexpr std::array<const char*, kChannels> kFlashCaptions = {"1", "2", "3", "4", "5", "6"};
inline constexpr const char* kPatchTip = "zeigt an, auf welchen DMX-Kanal der Fader geroutet wird";
inline constexpr const char* kOutputTip = "Zeigt den aktuellen Ausgabewert in % an";

constexpr int stripLeft(int i) { return 480 + 600 * i; }
// Tab indexes of the strips: flash 2..6 take 11..7, faders 2..6 take 16..12.
constexpr int patchTab(int i) { return i == 0 ? 18 : 24 + i; }
constexpr int outputTab(int i) { return i == 0 ? 4 : 19 + i; }
constexpr int faderTab(int i) { return i == 0 ? 0 : 17 - i; }
constexpr int flashTab(int i) { return i == 0 ? 1 : 12 - i; }

constexpr std::array<ControlLayout, 4 * kChannels + 8> controls() {
    std::array<ControlLayout, 4 * kChannels + 8> all{};
    std::size_t n = 0;
    // Beneath everything, first: the rectangle, then the line and the labels drawn on it.
    all[n++] = {"Figur1",
                -1,
                Kind::Rectangle,
                {180, 120, 7755, 5055},
                {128, 128, 128},
                false,
                kBlack,
                kSmall,
                Align::Left,
                nullptr,
                nullptr,
                false,
                -1};
    all[n++] = {"Linie3",    -1,      Kind::Line, {360, 600, 7740 - 360, 0},
                kBlack,      false,   kBlack,     kSmall,
                Align::Left, nullptr, nullptr,    false,
                -1};
    all[n++] = {"Bezeichnung8",
                -1,
                Kind::Label,
                {360, 240, 5850, 360},
                kBlack,
                true,
                kWhite,
                {13.5, true},
                Align::Left,
                "KVT Demo Pultrix 6-Kanal  Patchdemo",
                nullptr,
                true,
                3};
    all[n++] = {"Label1", -1,     Kind::Label, {4020, 960, 1335, 255}, kGrey64,
                false,    kWhite, kSmall,      Align::Centre,          "Ausgabekanal",
                nullptr,  false,  19};
    all[n++] = {"Bezeichnung5",
                -1,
                Kind::Label,
                {4020, 1320, 1335, 255},
                kGrey64,
                false,
                kWhite,
                kSmall,
                Align::Centre,
                "Ausgang %",
                nullptr,
                false,
                5};
    all[n++] = {"Bezeichnung9",
                -1,
                Kind::Label,
                {4500, 4560, 855, 255},
                kBlack,
                true,
                kWhite,
                kSmall,
                Align::Left,
                "MASTER",
                nullptr,
                false,
                17};
    for (int i = 0; i < kChannels; ++i) {
        const int left = stripLeft(i);
        all[n++] = {"PATCH",   i,           Kind::TextField, {left, 960, 375, 255}, {192, 192, 192},
                    false,     {192, 0, 0}, kSmall,          Align::Right,          nullptr,
                    kPatchTip, false,       patchTab(i)};
        all[n++] = {"AUSGABE",  i,      Kind::TextField, {left, 1320, 375, 255}, kGrey64,
                    false,      kWhite, kSmall,          Align::Right,           nullptr,
                    kOutputTip, false,  outputTab(i)};
        all[n++] = {"Fader",     i,       Kind::ScrollBar, {left, 1680, 375, 2775},
                    kBlack,      false,   kBlack,          kSmall,
                    Align::Left, nullptr, nullptr,         false,
                    faderTab(i)};
        all[n++] = {"Flash",          i,
                    Kind::PushButton, {left, 4560, 375, 375},
                    kGreen,           false,
                    kBlack,           {9.75, false},
                    Align::Centre,    kFlashCaptions[static_cast<std::size_t>(i)],
                    nullptr,          false,
                    flashTab(i)};
    }
    all[n++] = {"MASTER",
                -1,
                Kind::ScrollBar,
                {4740, 1680, 375, 2775},
                kBlack,
                false,
                kBlack,
                kSmall,
                Align::Left,
                nullptr,
                nullptr,
                false,
                2};
    all[n++] = {"Bild2",
                -1,
                Kind::PictureBox,
                {5460, 960, 2235, 435},
                {224, 224, 224},
                false,
                kBlack,
                kSmall,
                Align::Left,
                nullptr,
                "Da fragen Sie mal, um eine DMX-Ausgabekarte zu bekommen!",
                false,
                6};
    return all;
}

}  // namespace detail

// Bottom to top: a face that creates them in this order stacks them as the window wants.
inline constexpr auto kControls = detail::controls();

// Where a control goes at dpi: its place in pixels, a line one pixel high.
PixelRect pixelPlace(const ControlLayout& control, double dpi);

// The controls in tab order, labels included (they take no focus).
std::array<const ControlLayout*, 30> tabOrder();

// --- Menus ---

struct Menu {
    const char* name;
    const char* caption;  // "&" marks the access key
};
inline constexpr std::array<Menu, 3> kMenus = {
    {{"File", "&Datei"}, {"DMXMenu", "&DMX"}, {"AboutAll", "Über..."}}};

// A shortcut as Windows names keys: the virtual key code (F4 is 115, I is 73), with Ctrl or not.
struct Shortcut {
    bool control;
    int virtualKey;
};

struct MenuItemLayout {
    MenuItem item;
    int menu;  // index into kMenus
    const char* name;
    const char* caption;
    Shortcut shortcut;
    const char* shortcutText;  // as a Windows menu writes it beside the caption
    bool checkable;
};

inline constexpr int kKeyF1 = 112;
inline constexpr std::array<MenuItemLayout, 6> kMenuItems = {{
    {MenuItem::Programmende, 0, "Programmende", "Ende", {true, kKeyF1 + 3}, "Strg+F4", false},
    {MenuItem::DMXINIT, 1, "DMXINIT", "Karte &initalisieren", {true, 'I'}, "Strg+I", false},
    {MenuItem::DMXSTART, 1, "DMXSTART", "DMX Start", {false, kKeyF1 + 4}, "F5", true},
    {MenuItem::DMXSTOP, 1, "DMXSTOP", "DMX Stop", {false, kKeyF1 + 5}, "F6", true},
    {MenuItem::AboutProgram,
     2,
     "AboutProgram",
     "Info zum Programm",
     {false, kKeyF1 + 6},
     "F7",
     false},
    {MenuItem::AboutCard, 2, "AboutCard", "Info zur Karte", {false, kKeyF1 + 7}, "F8", false},
}};

// The 50 ms of the timer AutoXMit.
inline constexpr int kTimerInterval = 50;

}  // namespace tolva6::layout
