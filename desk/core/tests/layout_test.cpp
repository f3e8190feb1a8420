// SPDX-License-Identifier: Apache-2.0
// The window's layout table, as both faces place their controls from it: every control in pixels
// at 96 and at 144 dots per inch, the tab order and the menus.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tolva6/desk_layout.h"
#include "tolva6/tolva6_form.h"

namespace tolva6::layout {
namespace {

// Checks the layout table that the window is built from, without opening a window. Controls are
// identified by name, with the index in brackets for members of a control array, such as
// "Fader(5)"; a negative index means a single control and gives the bare name. The pixel tests
// convert the whole table at one resolution into a map from name to rectangle and look the
// controls up there. The tab order is compared as a list of the same names, and the menu entries
// by the handler each one leads to.
std::string nameOf(const ControlLayout& control) {
    return control.index < 0
               ? control.name
               : std::string(control.name) + "(" + std::to_string(control.index) + ")";
}

// Two controls with the same name would fall into one map entry, which the size check in the 96
// dpi test then notices.
std::map<std::string, PixelRect> placesAt(double dpi) {
    std::map<std::string, PixelRect> places;
    for (const auto& control : kControls) places[nameOf(control)] = pixelPlace(control, dpi);
    return places;
}

TEST(LayoutTest, EveryControlInPixelsAt96Dpi) {
    std::map<std::string, PixelRect> expected = {
        {"Figur1", {12, 8, 517, 337}},       {"Linie3", {24, 40, 492, 1}},
        {"Bezeichnung8", {24, 16, 390, 24}}, {"Label1", {268, 64, 89, 17}},
        {"Bezeichnung5", {268, 88, 89, 17}}, {"Bezeichnung9", {300, 304, 57, 17}},
        {"MASTER", {316, 112, 25, 185}},     {"Bild2", {364, 64, 149, 29}},
    };
    for (int i = 0; i < kChannels; ++i) {
        // The six channel strips stand 40 pixels apart, so channel 0 starts at 32 and channel 5 at
        // 232. Within a strip the patch field, output field, fader and flash button share this
        // left edge.
        const int left = 32 + 40 * i;
        const std::string n = "(" + std::to_string(i) + ")";
        expected["PATCH" + n] = {left, 64, 25, 17};
        expected["AUSGABE" + n] = {left, 88, 25, 17};
        expected["Fader" + n] = {left, 112, 25, 185};
        expected["Flash" + n] = {left, 304, 25, 25};
    }
    const auto places = placesAt(96);
    // Equal sizes together with the lookup of each expected name mean that the table holds exactly
    // these 32 controls, with no extra one unnoticed.
    ASSERT_EQ(places.size(), expected.size());
    for (const auto& [name, place] : expected) {
        ASSERT_TRUE(places.contains(name)) << name;
        const PixelRect got = places.at(name);
        EXPECT_EQ(got, place) << name << ": " << got.left << "," << got.top << " " << got.width
                              << "x" << got.height;
    }
    EXPECT_EQ(toPixels(kClientWidth, 96), 543);
    EXPECT_EQ(toPixels(kClientHeight, 96), 358);
}

TEST(LayoutTest, HalfPixelsRoundAwayAt144Dpi) {
    // 375 and 255 twips are 37.5 and 25.5 pixels at 150 %.
    const auto places = placesAt(144);
    // At 144 dpi a pixel is 10 twips, at 96 dpi 15. The field is 25 by 17 pixels at 96 dpi, so 375
    // by 255 twips, which gives 37.5 and 25.5 here and rounds up to 38 and 26.
    EXPECT_EQ(places.at("PATCH(0)"), (PixelRect{48, 96, 38, 26}));
    EXPECT_EQ(places.at("Fader(5)"), (PixelRect{348, 168, 38, 278}));
    // The line stays one pixel thick. Scaled like the other sizes, its height would be 1.5 and
    // round to 2.
    EXPECT_EQ(places.at("Linie3"), (PixelRect{36, 60, 738, 1}));
}

TEST(LayoutTest, TabOrderRunsThroughTheStripsAsTheDeskHasIt) {
    std::vector<std::string> order;
    for (const ControlLayout* control : tabOrder()) order.push_back(nameOf(*control));
    // The order does not follow the positions: after "Bild2" it runs backwards through the flash
    // buttons and faders from 5 to 1. Figur1 and Linie3 are absent, which leaves 30 of the 32
    // controls.
    const std::vector<std::string> expected = {
        "Fader(0)",   "Flash(0)", "MASTER",     "Bezeichnung8", "AUSGABE(0)", "Bezeichnung5",
        "Bild2",      "Flash(5)", "Flash(4)",   "Flash(3)",     "Flash(2)",   "Flash(1)",
        "Fader(5)",   "Fader(4)", "Fader(3)",   "Fader(2)",     "Fader(1)",   "Bezeichnung9",
        "PATCH(0)",   "Label1",   "AUSGABE(1)", "AUSGABE(2)",   "AUSGABE(3)", "AUSGABE(4)",
        "AUSGABE(5)", "PATCH(1)", "PATCH(2)",   "PATCH(3)",     "PATCH(4)",   "PATCH(5)"};
    EXPECT_EQ(order, expected);
}

TEST(LayoutTest, EveryMenuItemRunsItsOwnHandler) {
    const std::map<MenuItem, Tolva6Form::ClickHandler> expected = {
        {MenuItem::Programmende, &Tolva6Form::Programmende_Click},
        {MenuItem::DMXINIT, &Tolva6Form::DMXInit_Click},
        {MenuItem::DMXSTART, &Tolva6Form::DMXSTART_Click},
        {MenuItem::DMXSTOP, &Tolva6Form::DMXSTOP_CLICK},
        {MenuItem::AboutProgram, &Tolva6Form::AboutProgram_Click},
        {MenuItem::AboutCard, &Tolva6Form::AboutCard_Click},
    };
    ASSERT_EQ(kMenuItems.size(), expected.size());
    for (const auto& item : kMenuItems) {
        // Member function pointers are compared, so no handler runs. An entry that the map does
        // not know makes at() throw, which fails the test.
        EXPECT_EQ(Tolva6Form::clickHandler(item.item), expected.at(item.item)) << item.name;
    }
}

}  // namespace
}  // namespace tolva6::layout
