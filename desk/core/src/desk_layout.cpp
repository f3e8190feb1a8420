// SPDX-License-Identifier: Apache-2.0
// Twips to pixels, and the tab order read from the layout table.
#include "tolva6/desk_layout.h"

#include <cmath>

namespace tolva6::layout {

namespace {

// Converts the layout table's twips to pixels and turns its tab indexes into an array of controls.
// The compile-time check here is what lets tabOrder fill its 30 slots without testing for gaps or
// double claims.
constexpr bool tabIndexesAreUnique() {
    std::array<int, 30> seen{};
    for (const auto& control : kControls) {
        if (control.tabIndex < 0) continue;
        if (control.tabIndex >= 30 || seen[static_cast<std::size_t>(control.tabIndex)]++ != 0) {
            return false;
        }
    }
    for (int count : seen) {
        if (count != 1) return false;
    }
    return true;
}
static_assert(tabIndexesAreUnique(), "every tab index 0..29 belongs to exactly one control");

}  // namespace

// A twip is 1/1440 inch, and lround rounds to the nearest pixel: 100 twips at 96 dpi are 6.67, so
// 7.
int toPixels(int twips, double dpi) { return static_cast<int>(std::lround(twips * dpi / 1440.0)); }

PixelRect toPixels(const TwipsRect& place, double dpi) {
    return {toPixels(place.left, dpi), toPixels(place.top, dpi), toPixels(place.width, dpi),
            toPixels(place.height, dpi)};
}

PixelRect pixelPlace(const ControlLayout& control, double dpi) {
    PixelRect place = toPixels(control.place, dpi);
    if (control.kind == Kind::Line) place.height = 1;
    return place;
}

std::array<const ControlLayout*, 30> tabOrder() {
    std::array<const ControlLayout*, 30> order{};
    for (const auto& control : kControls) {
        // A negative index means no tab stop; the static_assert above guarantees that no slot
        // stays null.
        if (control.tabIndex >= 0) order[static_cast<std::size_t>(control.tabIndex)] = &control;
    }
    return order;
}

}  // namespace tolva6::layout
