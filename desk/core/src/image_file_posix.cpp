// SPDX-License-Identifier: Apache-2.0
// readImageFile with POSIX calls.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "image_file.h"
#include "kvt/unique_fd.h"

namespace tolva6 {

// Looks at what the name is before anything opens it for reading (O_PATH opens nothing: no
// device or FIFO sees an open, whatever its open would set off), and then opens for reading that
// very file through its descriptor, so the name cannot be swapped in between.
ImageRead readImageFile(const std::string& path, std::size_t longest, std::vector<char>& bytes) {
    const kvt::UniqueFd name(::open(path.c_str(), O_PATH | O_CLOEXEC));
    if (!name)
        return errno == ENOENT || errno == ENOTDIR ? ImageRead::NotFound : ImageRead::NotReadable;
    struct stat st {};
    // A folder, a FIFO or a device has no image to read.
    if (::fstat(name.get(), &st) != 0 || !S_ISREG(st.st_mode)) return ImageRead::NotReadable;
    const std::string self = "/proc/self/fd/" + std::to_string(name.get());
    const kvt::UniqueFd file(::open(self.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return ImageRead::NotReadable;
    }
    if (static_cast<std::size_t>(st.st_size) > longest) return ImageRead::TooLong;
    bytes.assign(static_cast<std::size_t>(st.st_size), 0);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(file.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // Shorter than its length a moment ago: the file changed under the desk.
        if (n <= 0) return ImageRead::NotReadable;
        done += static_cast<std::size_t>(n);
    }
    return ImageRead::Read;
}

}  // namespace tolva6
