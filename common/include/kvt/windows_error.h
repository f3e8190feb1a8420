// SPDX-License-Identifier: Apache-2.0
// The one way this project words a Windows error code, for every message that reports one.
#pragma once

#include <string>

namespace kvt {

// The system's own text for `code` (GetLastError(), a WSA error, a returned DWORD), without its
// trailing full stop and line break, then the code: "Access is denied (error 5)". Where the
// system has no text, "Windows error 5". unsigned long so that this header needs no
// <windows.h>.
std::string windowsErrorText(unsigned long code);

// windowsErrorText(GetLastError()).
std::string lastWindowsErrorText();

}  // namespace kvt
