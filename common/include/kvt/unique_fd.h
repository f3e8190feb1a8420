// SPDX-License-Identifier: Apache-2.0
// A POSIX file descriptor with one owner, closed when the owner goes.
#pragma once

#include <utility>

namespace kvt {

// Move-only. Empty is -1. The destructor closes and drops any error (it cannot throw, and most
// owners have nobody to tell); an owner whose close can lose data calls close() and reports.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    ~UniqueFd() { static_cast<void>(close()); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }
    int release() noexcept { return std::exchange(fd_, -1); }
    // Closes the old descriptor, error dropped, and owns fd.
    void reset(int fd = -1) noexcept {
        static_cast<void>(close());
        fd_ = fd;
    }
    // Closes now and leaves this empty: 0, or the errno of a failed close. The descriptor is
    // gone either way (Linux frees it even when close fails), so it is never closed twice.
    [[nodiscard]] int close() noexcept;

  private:
    int fd_ = -1;
};

}  // namespace kvt
