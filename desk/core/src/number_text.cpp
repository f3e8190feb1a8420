// SPDX-License-Identifier: Apache-2.0
// NumberText: the leading blank for values >= 0 is where a plus sign would stand.
#include "tolva6/number_text.h"

namespace tolva6 {

std::string NumberText(std::int32_t value) {
    return value >= 0 ? " " + std::to_string(value) : std::to_string(value);
}

}  // namespace tolva6
