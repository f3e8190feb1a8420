// SPDX-License-Identifier: Apache-2.0
// A path held as std::string is UTF-8 on every platform; these make a std::filesystem::path of
// it and back. On Linux that is the bytes as they are. On Windows the path is wide, so the file
// is opened by its wide name (libstdc++ does that for a path): path::string() would give the
// ANSI code page, which cannot hold every user's name and is not the UTF-8 of the messages.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kvt {

inline std::filesystem::path utf8Path(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string utf8Text(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace kvt
