// SPDX-License-Identifier: Apache-2.0
// LoadFirmware: copies an image file byte for byte into card memory from address 0.
#include "tolva6/funktionen.h"

#include <vector>

#include "image_file.h"
#include "tolva6/runtime_error.h"

namespace tolva6 {

namespace {

constexpr std::size_t kLongestImage = 32767;  // the image length is a signed 16-bit value

// Reads the whole image at once; one too long for the 16-bit length is refused before any write.
std::vector<char> readImage(const std::string& path) {
    std::vector<char> bytes;
    switch (readImageFile(path, kLongestImage, bytes)) {
        case ImageRead::Read:
            return bytes;
        case ImageRead::NotFound:
            throw RuntimeError::fileNotFound(path);
        case ImageRead::TooLong:
            throw RuntimeError::overflow();
        case ImageRead::NotReadable:
            break;
    }
    throw RuntimeError::fileAccess(path);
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
