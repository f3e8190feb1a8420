// SPDX-License-Identifier: Apache-2.0
// Twips (1/1440 inch) to pixels at the screen's logical DPI: 15 twips a pixel at 96 DPI.
#pragma once

#include <QRect>
#include <cmath>

namespace tolva6 {

class Twips {
  public:
    explicit Twips(double logicalDpi) : dpi_(logicalDpi) {}
    int px(int twips) const { return static_cast<int>(std::lround(twips * dpi_ / 1440.0)); }
    QRect rect(int left, int top, int width, int height) const {
        return {px(left), px(top), px(width), px(height)};
    }

  private:
    double dpi_;
};

}  // namespace tolva6
