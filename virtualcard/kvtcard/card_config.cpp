// SPDX-License-Identifier: Apache-2.0
// Reading KVTCARD_OPTIONS from a card's configuration file, as systemd's environment files are
// read, and writing it back with the rest of the file untouched.
#include "card_config.h"

#include <algorithm>
#include <cctype>

#include "kvt/words.h"

namespace kvt {
namespace {

constexpr std::string_view kBlanks = " \t\r";

bool isBlank(char c) { return kBlanks.find(c) != std::string_view::npos; }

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

// The name of an assignment line; "" for a blank or comment line; nullopt for any other line.
std::optional<std::string_view> lineName(std::string_view line) {
    line = trimmed(line);
    if (line.empty() || line.front() == '#' || line.front() == ';') return std::string_view();
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view name = trimmed(line.substr(0, equals));
    if (!isName(name)) return std::nullopt;
    return name;
}

// The value of an assignment line, its blanks and quotes taken off.
std::string_view lineValue(std::string_view line) {
    line = trimmed(line);
    std::string_view value = trimmed(line.substr(line.find('=') + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

// The lines of a text, each without its '\n' (a '\r' before it stays with the line).
std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return lines;
}

// A value that reads back as `value`: quotes only where the reader would take some off or
// blanks at its ends away. Single quotes first: systemd reads nothing inside them as special.
Result<std::string> quotedValue(std::string_view value) {
    const bool needsQuotes =
        !value.empty() && (isBlank(value.front()) || isBlank(value.back()) ||
                           ((value.front() == '"' || value.front() == '\'') && value.size() >= 2 &&
                            value.back() == value.front()) ||
                           value.find_first_of("\\\"'$`") != std::string_view::npos);
    if (!needsQuotes) return std::string(value);
    if (value.find('\'') == std::string_view::npos) return "'" + std::string(value) + "'";
    if (value.find_first_of("\\\"$`") == std::string_view::npos)
        return "\"" + std::string(value) + "\"";
    return fail("a value with ' and one of \" \\ $ ` cannot be written to the file");
}

}  // namespace

Result<std::vector<std::string>> parseCardConfig(std::string_view text) {
    std::vector<std::string> options;
    std::string sourceName;
    int number = 0;
    for (const std::string_view line : linesOf(text)) {
        ++number;
        const auto name = lineName(line);
        if (!name) return fail("line " + std::to_string(number) + " is not NAME=value");
        if (*name != "KVTCARD_OPTIONS" && *name != "KVTCARD_SACN_NAME") continue;
        const std::string_view value = lineValue(line);
        if (*name == "KVTCARD_SACN_NAME")
            sourceName = value;
        else
            options = wordsOf(value, kBlanks);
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

Result<std::string> withCardOptions(std::string_view text, std::span<const std::string> options,
                                    std::string_view sourceName) {
    if (const auto readable = parseCardConfig(text); !readable) return readable.failure();
    std::string joined;
    for (const std::string& option : options) {
        if (option.empty() || std::any_of(option.begin(), option.end(), isBlank) ||
            option.find('\n') != std::string::npos)
            return fail("the option '" + option + "' cannot stand in KVTCARD_OPTIONS");
        if (!joined.empty()) joined += ' ';
        joined += option;
    }
    // The whole value in double quotes when it begins and ends with the same quote, which the
    // reader would take off; blanks inside are the words' gaps either way.
    if (joined.size() >= 2 && (joined.front() == '"' || joined.front() == '\'') &&
        joined.back() == joined.front())
        joined = "\"" + joined + "\"";
    const auto name = quotedValue(sourceName);
    if (!name) return fail("KVTCARD_SACN_NAME: " + name.error());

    const std::vector<std::string_view> lines = linesOf(text);
    std::optional<std::size_t> optionsAt, nameAt;
    bool crlf = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        crlf = crlf || (!lines[i].empty() && lines[i].back() == '\r');
        const std::string_view named = *lineName(lines[i]);
        if (named == "KVTCARD_OPTIONS") optionsAt = i;
        if (named == "KVTCARD_SACN_NAME") nameAt = i;
    }
    const std::string end = crlf ? "\r\n" : "\n";
    const std::string optionsLine = "KVTCARD_OPTIONS=" + joined;
    const std::string nameLine = "KVTCARD_SACN_NAME=" + *name;
    std::string result;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const std::string ownEnd = !line.empty() && line.back() == '\r' ? "\r\n" : "\n";
        if (i == optionsAt) {
            result += optionsLine + ownEnd;
        } else if (*lineName(line) == "KVTCARD_SACN_NAME") {
            // Only the last name line counts: it takes the new name; the others go, so that
            // none of them counts once the last is gone.
            if (i == nameAt && !sourceName.empty()) result += nameLine + ownEnd;
        } else {
            result += std::string(line) + "\n";
        }
    }
    if (!optionsAt && !options.empty()) result += optionsLine + end;
    if (!nameAt && !sourceName.empty()) result += nameLine + end;
    return result;
}

}  // namespace kvt
