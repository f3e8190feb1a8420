// SPDX-License-Identifier: Apache-2.0
// readImageFile with the Windows file API.
#include <windows.h>

#include "image_file.h"
#include "kvt/unique_handle.h"
#include "tolva6/wide_text.h"

namespace tolva6 {

// Shared for reading and writing, so a file another program has open still loads; a folder
// does not open without backup semantics, and a pipe or a device is not a disk file.
ImageRead readImageFile(const std::string& path, std::size_t longest, std::vector<char>& bytes) {
    const kvt::UniqueHandle file(::CreateFileW(wideText(path).c_str(), GENERIC_READ,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                       error == ERROR_INVALID_NAME
                   ? ImageRead::NotFound
                   : ImageRead::NotReadable;
    }
    LARGE_INTEGER size{};
    if (::GetFileType(file.get()) != FILE_TYPE_DISK || !::GetFileSizeEx(file.get(), &size)) {
        return ImageRead::NotReadable;
    }
    if (static_cast<unsigned long long>(size.QuadPart) > longest) return ImageRead::TooLong;
    bytes.assign(static_cast<std::size_t>(size.QuadPart), 0);
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD n = 0;
        if (!::ReadFile(file.get(), bytes.data() + done, static_cast<DWORD>(bytes.size() - done),
                        &n, nullptr) ||
            n == 0) {
            return ImageRead::NotReadable;
        }
        done += n;
    }
    return ImageRead::Read;
}

}  // namespace tolva6
