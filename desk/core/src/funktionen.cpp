// LoadFirmware: copies an image file byte for byte into card memory from address 0.
#include "tolva6/funktionen.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "tolva6/runtime_error.h"

namespace tolva6 {

namespace {

constexpr std::uintmax_t kLongestImage = 32767;  // the image length is a signed 16-bit value

// Opens the file read-only and returns its bytes; refuses an image too long for the 16-bit
// length before reading it.
std::vector<char> readImage(const std::string& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) throw RuntimeError::fileNotFound(path);
    // A folder opens on some platforms but has no bytes to read.
    if (!std::filesystem::is_regular_file(status)) throw RuntimeError::fileAccess(path);

    std::ifstream file(path, std::ios::binary);
    if (!file) throw RuntimeError::fileAccess(path);
    file.seekg(0, std::ios::end);
    const std::streamoff length = file.tellg();
    if (length < 0) throw RuntimeError::fileAccess(path);
    if (static_cast<std::uintmax_t>(length) > kLongestImage) throw RuntimeError::overflow();
    file.seekg(0, std::ios::beg);
    std::vector<char> bytes(static_cast<std::size_t>(length));
    if (!bytes.empty() && !file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
        throw RuntimeError::fileAccess(path);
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
