// SPDX-License-Identifier: Apache-2.0
// TraceFile on Windows: a handle with append access only, so every write lands at the end of
// the file even while other processes trace to it too.
#include <windows.h>

#include <cstdio>

#include "kvt/windows_error.h"
#include "kvtdmx32/tracing_port_space.h"

namespace kvt {

TraceFile::TraceFile(const std::string& path)
    : handle_(::CreateFileA(path.c_str(), FILE_APPEND_DATA,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)),
      path_(path) {
    if (!isOpen()) error_ = lastWindowsErrorText();
}

TraceFile::~TraceFile() {
    if (const DWORD error = handle_.close(); error != 0)
        reportCloseFailed(windowsErrorText(error).c_str());
}

// An INVALID_HANDLE_VALUE from CreateFileA is held as an empty handle.
bool TraceFile::isOpen() const { return static_cast<bool>(handle_); }

void TraceFile::appendLine(const char* line, std::size_t length) {
    if (!isOpen()) return;
    while (length > 0) {
        DWORD written = 0;
        if (!::WriteFile(handle_.get(), line, static_cast<DWORD>(length), &written, nullptr) ||
            written == 0) {
            // A full disk must not stop the program; the line is lost.
            reportDropped(lastWindowsErrorText().c_str());
            return;
        }
        line += written;
        length -= written;
    }
}

}  // namespace kvt
