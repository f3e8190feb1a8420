// SPDX-License-Identifier: Apache-2.0
// The program's pictures, compiled in from their XPM sources.
#pragma once

namespace tolva6::pictures {

// 32 x 32, 16 colours: the window's and the program's icon.
const char* const* programIcon();
// 281 x 51, black and white: the banner of Bild2.
const char* const* banner();

}  // namespace tolva6::pictures
