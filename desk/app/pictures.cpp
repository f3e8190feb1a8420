// SPDX-License-Identifier: Apache-2.0
// The XPM sources of the pictures, made by desk/pictures/make_pictures.sh.
#include "pictures.h"

namespace {
#include "bild2_banner.xpm"
#include "tolva6_icon.xpm"
}  // namespace

namespace tolva6::pictures {

const char* const* programIcon() { return tolva6_icon; }
const char* const* banner() { return bild2_banner; }

}  // namespace tolva6::pictures
