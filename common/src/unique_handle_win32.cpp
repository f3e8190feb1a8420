// SPDX-License-Identifier: Apache-2.0
#include <windows.h>

#include "kvt/unique_handle.h"

namespace kvt {

// Folds INVALID_HANDLE_VALUE, which CreateFile returns on failure, into null, so that close() has
// a single empty value to test.
void* UniqueHandle::normal(void* handle) noexcept {
    return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

unsigned long UniqueHandle::close() noexcept {
    void* const handle = release();
    if (handle == nullptr) return 0;
    return ::CloseHandle(handle) ? 0 : ::GetLastError();
}

}  // namespace kvt
