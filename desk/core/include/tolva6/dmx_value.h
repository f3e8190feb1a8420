// SPDX-License-Identifier: Apache-2.0
// A channel level in percent as the DMX value the card sends.
#pragma once

#include <cstdint>

namespace tolva6 {

// floor(L * 2.55 + 0.5) in IEEE double, each operation rounded on its own: 50 gives 127.
std::int16_t DmxValue(std::int16_t level);

}  // namespace tolva6
