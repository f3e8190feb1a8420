// SPDX-License-Identifier: Apache-2.0
// Cutting UTF-8 text to a fixed-size packet field without splitting a character.
#pragma once

#include <cstddef>
#include <string_view>

namespace kvt::net {

// The length of the longest prefix of at most `limit` bytes that does not split a UTF-8
// sequence.
constexpr std::size_t utf8Prefix(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text.size();
    std::size_t n = limit;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return n;
}

}  // namespace kvt::net
