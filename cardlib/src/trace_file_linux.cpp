// SPDX-License-Identifier: Apache-2.0
// TraceFile on POSIX: O_APPEND, so lines from several processes never overwrite each other, and
// O_NONBLOCK, so neither a FIFO without a reader nor a reader that stops reading ever holds up a
// port call: a line that cannot be written is dropped, and that is said once.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "kvt/result.h"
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

// A symbolic link that only this user or the system can have made: one of this user's own, or
// root's (/dev/stderr). Any other user's link, as planted in a shared folder, is not followed.
bool isTrustedLink(const struct stat& st) { return st.st_uid == ::geteuid() || st.st_uid == 0; }

constexpr const char* kPlantedLink = "it is a symbolic link made by another user";
constexpr const char* kPlantedFolderLink =
    "a folder on its way is a symbolic link made by another user";

// Opens the folder that holds the path's last part, one part at a time, following a symbolic
// link only where isTrustedLink: a planted link to a folder (/tmp/x -> ~) is refused as well as
// a planted last part. The folder's descriptor (or AT_FDCWD's stand-in) and the last part; a
// Failure saying why when a part cannot be passed.
Result<UniqueFd> openParent(const std::string& path, std::string& last) {
    const bool absolute = !path.empty() && path[0] == '/';
    UniqueFd dir(::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return fail(std::strerror(errno));
    std::size_t from = 0;
    for (;;) {
        while (from < path.size() && path[from] == '/') ++from;
        const std::size_t end = path.find('/', from);
        if (end == std::string::npos) {
            last = path.substr(from);
            return dir;
        }
        std::size_t next = end;
        while (next < path.size() && path[next] == '/') ++next;
        const std::string part = path.substr(from, end - from);
        if (next == path.size()) {
            // "dir/": the last part is a folder, which open then says.
            last = part;
            return dir;
        }
        struct stat st {};
        int flags = O_PATH | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW;
        if (::fstatat(dir.get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(st.st_mode)) {
            if (!isTrustedLink(st)) return fail(kPlantedFolderLink);
            flags &= ~O_NOFOLLOW;
        }
        UniqueFd sub(::openat(dir.get(), part.c_str(), flags));
        if (!sub) return fail(errno == ELOOP ? kPlantedFolderLink : std::strerror(errno));
        dir = std::move(sub);
        from = next;
    }
}

// Why the trace cannot be opened, said as what the path is.
std::string openFailure(int dir, const char* last, int error) {
    struct stat st {};
    if (::fstatat(dir, last, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode) &&
        !isTrustedLink(st)) {
        return kPlantedLink;  // ELOOP, or EACCES where the kernel guards shared folders itself
    }
    if (error == ELOOP) return kPlantedLink;
    if (error != ENXIO) return std::strerror(error);
    if (::fstatat(dir, last, &st, 0) == 0) {
        if (S_ISSOCK(st.st_mode)) return "it is a socket, not a file";
        if (S_ISCHR(st.st_mode) && major(st.st_rdev) == 5 && minor(st.st_rdev) == 0) {
            return "it is the terminal, and this program has none";
        }
        if (S_ISCHR(st.st_mode)) return "it is a device that is not there";
    }
    return "it is a FIFO that nobody reads";
}

}  // namespace

TraceFile::TraceFile(const std::string& path) : path_(path) {
    // Made for this user's eyes only; a link is followed only where no other user can have
    // planted it (the shared temporary folder), and another user's file is never written.
    constexpr int kFlags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    std::string last;
    const auto parent = openParent(path, last);
    if (!parent) {
        error_ = parent.error();
        return;
    }
    const UniqueFd& dir = *parent;
    int fd = ::openat(dir.get(), last.c_str(), kFlags | O_NOFOLLOW, 0600);
    struct stat link {};
    if (fd < 0 && errno == ELOOP &&
        ::fstatat(dir.get(), last.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(link.st_mode) && isTrustedLink(link)) {
        fd = ::openat(dir.get(), last.c_str(), kFlags, 0600);
    }
    if (fd < 0) {
        error_ = openFailure(dir.get(), last.c_str(), errno);
        return;
    }
    handle_ = UniqueFd(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error_ = std::strerror(errno);
        handle_ = UniqueFd();
        return;
    }
    if ((S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode)) && st.st_uid != ::geteuid()) {
        error_ = "it belongs to user " + std::to_string(st.st_uid) + ", not to you";
        handle_ = UniqueFd();
        return;
    }
    isPipe_ = !S_ISREG(st.st_mode);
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
