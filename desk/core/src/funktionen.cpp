// SPDX-License-Identifier: Apache-2.0
// LoadFirmware: copies an image file byte for byte into card memory from address 0.
#include "tolva6/funktionen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "kvt/unique_fd.h"
#include "tolva6/runtime_error.h"

namespace tolva6 {

namespace {

constexpr off_t kLongestImage = 32767;  // the image length is a signed 16-bit value

// Looks at what the name is before anything opens it for reading (O_PATH opens nothing: no
// device or FIFO sees an open, whatever its open would set off), and then opens for reading that
// very file through its descriptor, so the name cannot be swapped in between. Refuses an image
// too long for the 16-bit length before reading it.
std::vector<char> readImage(const std::string& path) {
    const kvt::UniqueFd name(::open(path.c_str(), O_PATH | O_CLOEXEC));
    if (!name) {
        if (errno == ENOENT || errno == ENOTDIR) throw RuntimeError::fileNotFound(path);
        throw RuntimeError::fileAccess(path);
    }
    struct stat st {};
    // A folder, a FIFO or a device has no image to read.
    if (::fstat(name.get(), &st) != 0 || !S_ISREG(st.st_mode)) throw RuntimeError::fileAccess(path);
    const std::string self = "/proc/self/fd/" + std::to_string(name.get());
    const kvt::UniqueFd file(::open(self.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        throw RuntimeError::fileAccess(path);
    }
    if (st.st_size > kLongestImage) throw RuntimeError::overflow();
    std::vector<char> bytes(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(file.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // Shorter than its length a moment ago: the file changed under the desk.
        if (n <= 0) throw RuntimeError::fileAccess(path);
        done += static_cast<std::size_t>(n);
    }
    return bytes;
}

}  // namespace

void Funktionen::LoadFirmware(const std::string& path) {
    values_.BytesLoaded = 0;
    values_.CardAddress = card_.vbCardAdr(0);
    if (values_.CardAddress < kLowestCardAddress) return;

    const std::vector<char> image = readImage(path);
    const auto base = static_cast<std::int16_t>(values_.CardAddress);
    for (std::size_t k = 0; k < image.size(); ++k) {
        const auto address = static_cast<std::int16_t>(k);
        card_.vbWByte(base, address,
                      static_cast<std::int16_t>(static_cast<unsigned char>(image[k])));
        // Read back as the card expects; what comes back is not looked at.
        card_.vbRByte(base, address);
    }
    values_.BytesLoaded = checkedInt16(static_cast<std::int32_t>(image.size()));
}

}  // namespace tolva6
