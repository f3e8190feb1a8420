// SPDX-License-Identifier: Apache-2.0
// DmxValue. This file is built with floating-point contraction off: a fused multiply-add would
// round once instead of twice and turn level 50 into 128 instead of 127.
#include "tolva6/dmx_value.h"

#include <cmath>

namespace tolva6 {

std::int16_t DmxValue(std::int16_t level) {
    const double product = static_cast<double>(level) * 2.55;
    const double sum = product + 0.5;
    return static_cast<std::int16_t>(std::floor(sum));
}

}  // namespace tolva6
