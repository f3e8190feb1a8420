// SPDX-License-Identifier: Apache-2.0
#include "kvt/unique_fd.h"

#include <unistd.h>

#include <cerrno>

namespace kvt {

int UniqueFd::close() noexcept {
    const int fd = release();
    if (fd < 0) return 0;
    // Not retried on EINTR: the descriptor is already released, and a retry could close one
    // another thread has just been given.
    return ::close(fd) == 0 ? 0 : errno;
}

}  // namespace kvt
