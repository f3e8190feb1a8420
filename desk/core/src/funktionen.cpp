// SPDX-License-Identifier: Apache-2.0
// LoadFirmware: copies an image file byte for byte into card memory from address 0.
#include "tolva6/funktionen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "kvt/unique_fd.h"
#include "tolva6/runtime_error.h"

namespace tolva6 {

namespace {

constexpr off_t kLongestImage = 32767;  // the image length is a signed 16-bit value

// Opens the file once, read-only, and returns its bytes; refuses an image too long for the 16-bit
// length before reading it. O_NONBLOCK: a FIFO or a device put at the image's name opens at once
// instead of waiting for a writer; what was opened is then checked to be a plain file.
std::vector<char> readImage(const std::string& path) {
    const kvt::UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file) {
        if (errno == ENOENT || errno == ENOTDIR) throw RuntimeError::fileNotFound(path);
        throw RuntimeError::fileAccess(path);
    }
    struct stat st {};
    // A folder, a FIFO or a device has no image to read.
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) throw RuntimeError::fileAccess(path);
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
