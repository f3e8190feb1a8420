// SPDX-License-Identifier: Apache-2.0
// TraceFile on POSIX: O_APPEND, so lines from several processes never overwrite each other, and
// O_NONBLOCK, so neither a FIFO without a reader nor a reader that stops reading ever holds up a
// port call: a line that cannot be written is dropped, and that is said once.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kvtdmx32/tracing_port_space.h"

namespace kvt {
namespace {

// A write into a pipe whose reader has gone raises SIGPIPE, which would end the program: held
// back for the write and taken off again if it was ours.
ssize_t writeWithoutSigpipe(int fd, const char* data, std::size_t length) {
    sigset_t pipeSignal, old;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
    const ssize_t n = ::write(fd, data, length);
    const int error = errno;
    if (n < 0 && error == EPIPE && !sigismember(&old, SIGPIPE)) {
        sigset_t pending;
        sigpending(&pending);
        if (sigismember(&pending, SIGPIPE)) {
            const timespec now{0, 0};
            sigtimedwait(&pipeSignal, nullptr, &now);
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = error;
    return n;
}

}  // namespace

TraceFile::TraceFile(const std::string& path)
    : handle_(::open(path.c_str(),
                     O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644)),
      path_(path) {
    if (!handle_) {
        error_ = errno == ENXIO ? "it is a FIFO that nobody reads" : std::strerror(errno);
        return;
    }
    struct stat st {};
    isPipe_ = ::fstat(handle_.get(), &st) == 0 && !S_ISREG(st.st_mode);
}

TraceFile::~TraceFile() {
    if (const int error = handle_.close(); error != 0) reportCloseFailed(std::strerror(error));
}

bool TraceFile::isOpen() const { return static_cast<bool>(handle_); }

void TraceFile::appendLine(const char* line, std::size_t length) {
    if (!handle_) return;
    const int fd = handle_.get();
    while (length > 0) {
        const ssize_t n =
            isPipe_ ? writeWithoutSigpipe(fd, line, length) : ::write(fd, line, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A full disk, a full pipe or a reader gone must not stop the program; the line is
            // lost.
            reportDropped(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)
                              ? "its reader does not keep up"
                              : (n < 0 ? std::strerror(errno) : "nothing could be written"));
            return;
        }
        line += n;
        length -= static_cast<std::size_t>(n);
    }
}

}  // namespace kvt
