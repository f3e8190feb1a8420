// TraceFile on POSIX: O_APPEND, so lines from several processes never overwrite each other.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kvtdmx32/tracing_port_space.h"

namespace kvt {

TraceFile::TraceFile(const std::string& path)
    : handle_(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644)) {
    if (handle_ < 0) error_ = std::strerror(errno);
}

TraceFile::~TraceFile() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

bool TraceFile::isOpen() const { return handle_ >= 0; }

void TraceFile::appendLine(const char* line, std::size_t length) {
    if (handle_ < 0) return;
    while (length > 0) {
        const ssize_t n = ::write(static_cast<int>(handle_), line, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // a full disk must not stop the card; the trace just ends
        line += n;
        length -= static_cast<std::size_t>(n);
    }
}

}  // namespace kvt
