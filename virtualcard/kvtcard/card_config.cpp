// SPDX-License-Identifier: Apache-2.0
// Reading KVTCARD_OPTIONS from a card's configuration file, as systemd's environment files are
// read.
#include "card_config.h"

#include <algorithm>
#include <cctype>

namespace kvt {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

bool isName(std::string_view name) {
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name.front()))) return false;
    for (const char c : name) {
        if (c != '_' && !std::isalnum(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

std::vector<std::string> splitAtBlanks(std::string_view value) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < value.size()) {
        while (i < value.size() && isBlank(value[i])) ++i;
        const std::size_t start = i;
        while (i < value.size() && !isBlank(value[i])) ++i;
        if (i > start) words.emplace_back(value.substr(start, i - start));
    }
    return words;
}

}  // namespace

Result<std::vector<std::string>> parseCardConfig(std::string_view text) {
    std::vector<std::string> options;
    std::string sourceName;
    int number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++number;
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        const std::size_t equals = line.find('=');
        const std::string_view name =
            trimmed(line.substr(0, equals == std::string_view::npos ? 0 : equals));
        if (equals == std::string_view::npos || !isName(name))
            return fail("line " + std::to_string(number) + " is not NAME=value");
        if (name != "KVTCARD_OPTIONS" && name != "KVTCARD_SACN_NAME") continue;
        std::string_view value = trimmed(line.substr(equals + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        if (name == "KVTCARD_SACN_NAME")
            sourceName = value;
        else
            options = splitAtBlanks(value);
    }
    // A source name with blanks, which KVTCARD_OPTIONS would split: taken whole, as the Linux
    // card takes it from its environment, where --sacn asks for sACN and --sacn-name gives none.
    const auto given = [&](std::string_view flag) {
        return std::find(options.begin(), options.end(), flag) != options.end();
    };
    if (!sourceName.empty() && given("--sacn") && !given("--sacn-name")) {
        options.push_back("--sacn-name");
        options.push_back(sourceName);
    }
    return options;
}

}  // namespace kvt
