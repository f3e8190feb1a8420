// SPDX-License-Identifier: Apache-2.0
// Splitting a text into words, as the configuration file and the settings panel both read lists.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kvt {

// The words of text between runs of the characters in separators; no empty words.
inline std::vector<std::string> wordsOf(std::string_view text, std::string_view separators) {
    std::vector<std::string> words;
    std::size_t start = text.find_first_not_of(separators);
    while (start != std::string_view::npos) {
        const std::size_t end = text.find_first_of(separators, start);
        words.emplace_back(text.substr(start, end - start));
        if (end == std::string_view::npos) break;
        start = text.find_first_not_of(separators, end);
    }
    return words;
}

}  // namespace kvt
