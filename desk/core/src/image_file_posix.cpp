// SPDX-License-Identifier: Apache-2.0
// readImageFile with POSIX calls.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "image_file.h"
#include "kvt/unique_fd.h"

namespace tolva6 {

// O_NONBLOCK: a FIFO or a device put at the image's name opens at once instead of waiting for a
// writer; what was opened is then checked to be a plain file.
ImageRead readImageFile(const std::string& path, std::size_t longest, std::vector<char>& bytes) {
    const kvt::UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file)
        return errno == ENOENT || errno == ENOTDIR ? ImageRead::NotFound : ImageRead::NotReadable;
    struct stat st {};
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return ImageRead::NotReadable;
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
