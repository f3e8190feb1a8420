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
    if (handle_ < 0) {
        error_ = errno == ENXIO ? "it is a FIFO that nobody reads" : std::strerror(errno);
        return;
    }
    struct stat st {};
    isPipe_ = ::fstat(static_cast<int>(handle_), &st) == 0 && !S_ISREG(st.st_mode);
}

TraceFile::~TraceFile() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

bool TraceFile::isOpen() const { return handle_ >= 0; }

void TraceFile::appendLine(const char* line, std::size_t length) {
    if (handle_ < 0) return;
    const int fd = static_cast<int>(handle_);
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

void TraceFile::reportDropped(const char* why) {
    if (dropReported_.exchange(true)) return;
    std::fprintf(stderr,
                 "KVTDMX32: the port trace %s cannot take every line (%s); lines that cannot be "
                 "written are left out\n",
                 path_.c_str(), why);
}

}  // namespace kvt
