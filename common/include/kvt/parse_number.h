// SPDX-License-Identifier: Apache-2.0
// Numbers as kvtcard's command line takes them: decimal or 0x hex.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kvt {

// The whole of text as a number in min..max, or nothing: no sign, no space, no trailing
// characters, and "0x" alone is no number.
inline std::optional<std::int64_t> parseNumber(std::string_view text, std::int64_t min,
                                               std::int64_t max) {
    int radix = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        radix = 16;
    }
    if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, radix);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (value < min || value > max) return std::nullopt;
    return value;
}

}  // namespace kvt
