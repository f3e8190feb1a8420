// SPDX-License-Identifier: Apache-2.0
// The desk's way of writing a number into a text: a blank in front of a value >= 0, "-" otherwise.
#pragma once

#include <cstdint>
#include <string>

namespace tolva6 {

// 7 gives " 7", 100 gives " 100", -2 gives "-2".
std::string NumberText(std::int32_t value);

}  // namespace tolva6
