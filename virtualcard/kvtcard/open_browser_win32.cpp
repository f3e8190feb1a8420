// SPDX-License-Identifier: Apache-2.0
// `kvtcard open` on Windows, for kvtcard.exe and kvtcardw.exe alike.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <string>

#include "kvt/utf8_path.h"
#include "run_command.h"

namespace kvt {

Result<void> openInBrowser(const std::string& file) {
    // What `start FILE` does: the program the user chose for the file's kind, here a browser.
    const auto result = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(nullptr, L"open", utf8Path(file).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (result <= 32)
        return fail("Windows cannot open " + file + " (error " + std::to_string(result) + ")");
    return {};
}

}  // namespace kvt
