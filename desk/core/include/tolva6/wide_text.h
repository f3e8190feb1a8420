// SPDX-License-Identifier: Apache-2.0
// The desk's UTF-8 texts and paths as Windows' UTF-16, and back (Windows only).
#pragma once

#include <string>

namespace tolva6 {

std::wstring wideText(const std::string& utf8);
std::string utf8Text(const std::wstring& wide);

}  // namespace tolva6
