// SPDX-License-Identifier: Apache-2.0
// A Windows kernel object handle (HANDLE) with one owner, closed when the owner goes.
#pragma once

#include <utility>

namespace kvt {

// Move-only. Empty is nullptr; INVALID_HANDLE_VALUE (what CreateFile returns on failure) is
// taken as empty too, so both kinds of failure read the same. void* so that this header needs
// no <windows.h>.
class UniqueHandle {
  public:
    UniqueHandle() = default;
    explicit UniqueHandle(void* handle) noexcept : handle_(normal(handle)) {}
    ~UniqueHandle() { static_cast<void>(close()); }
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            static_cast<void>(close());
            handle_ = other.release();
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    void* get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != nullptr; }
    void* release() noexcept { return std::exchange(handle_, nullptr); }
    // Closes now and leaves this empty: 0, or GetLastError() of a failed CloseHandle.
    [[nodiscard]] unsigned long close() noexcept;

  private:
    static void* normal(void* handle) noexcept;

    void* handle_ = nullptr;
};

}  // namespace kvt
