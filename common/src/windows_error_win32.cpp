// SPDX-License-Identifier: Apache-2.0
// Windows error codes as text (kvt/windows_error.h).
#include <windows.h>

#include "kvt/windows_error.h"

namespace kvt {

std::string windowsErrorText(unsigned long code) {
    char text[256] = {};
    DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                    nullptr, code, 0, text, sizeof text, nullptr);
    // System messages end in a full stop and a line break. Trimmed from the back, "Access is
    // denied.\r\n" becomes "Access is denied (error 5)" on one line.
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' ||
                          text[length - 1] == ' ' || text[length - 1] == '.'))
        --length;
    // Also taken when the system has no text for the code.
    if (length == 0) return "Windows error " + std::to_string(code);
    return std::string(text, length) + " (error " + std::to_string(code) + ")";
}

std::string lastWindowsErrorText() { return windowsErrorText(::GetLastError()); }

}  // namespace kvt
