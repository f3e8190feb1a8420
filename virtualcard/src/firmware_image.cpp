// SPDX-License-Identifier: Apache-2.0
// Building and recognising the virtual card's firmware images.
#include "kvtcard/firmware_image.h"

#include <array>
#include <cstring>

#include "kvtcard/card_state.h"

namespace kvt {
namespace {

// Builds a firmware image as a 16-byte header, zero-padded Latin-1 text and a closing CRC-32, and
// reads such an image back. The parser takes the length from the header, so bytes after the image
// are ignored, and it fills in the result only once the checksum matches. Both directions share
// the little-endian 16-bit helpers and the same byte offsets, so a layout change must be made in
// both.
constexpr std::size_t kHeaderSize = 16;
constexpr std::uint8_t kFormatVersion = 1;

void put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
    out[at] = static_cast<std::uint8_t>(value & 0xFF);
    out[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

std::uint32_t get16(std::span<const std::uint8_t> in, std::size_t at) {
    return in[at] | static_cast<std::uint32_t>(in[at + 1]) << 8;
}

}  // namespace

std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t byte : bytes) {
        crc ^= byte;
        // The subtraction gives all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::vector<std::uint8_t> buildFirmwareImage(int model) {
    const std::string description = "KVT virtuelle DMX-512-Karte, Firmware " +
                                    std::to_string(model) + ", 512 Kanäle, 44 Frames/s";
    // The text is ISO 8859-1 like the desk's: the one non-ASCII letter here is ä.
    std::string latin1;
    for (std::size_t i = 0; i < description.size(); ++i) {
        if (static_cast<unsigned char>(description[i]) == 0xC3 && i + 1 < description.size()) {
            // UTF-8 C3 A4 becomes E4: the second byte plus 0x40. The increment skips that byte.
            latin1 += static_cast<char>(static_cast<unsigned char>(description[++i]) + 0x40);
        } else {
            latin1 += description[i];
        }
    }
    // Rounded up to 16 with room for at least one terminating zero: 64 characters take 80 bytes,
    // not 64.
    const std::size_t textSize = (latin1.size() + 1 + 15) / 16 * 16;
    std::vector<std::uint8_t> image(kHeaderSize + textSize + 4, 0);
    std::memcpy(image.data(), "KVTF", 4);
    image[4] = kFormatVersion;
    image[5] = static_cast<std::uint8_t>(model);
    put16(image, 6, static_cast<std::uint32_t>(image.size()));
    put16(image, 8, 512);
    put16(image, 10, 22668);
    std::memcpy(image.data() + kHeaderSize, latin1.data(), latin1.size());
    // Must follow every other write, the length field included, since it covers all but the last
    // four bytes.
    const std::uint32_t crc = crc32(std::span(image).first(image.size() - 4));
    for (int i = 0; i < 4; ++i)
        image[image.size() - 4 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    return image;
}

std::optional<FirmwareInfo> parseFirmwareImage(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kHeaderSize + 4 || std::memcmp(bytes.data(), "KVTF", 4) != 0 ||
        bytes[4] != kFormatVersion) {
        return std::nullopt;
    }
    const std::size_t length = get16(bytes, 6);
    // The lower bound keeps length - 4 from wrapping below; the upper one keeps the reads inside
    // the span.
    if (length < kHeaderSize + 4 || length > bytes.size() || length > kFirmwareLimit) {
        return std::nullopt;
    }
    std::uint32_t stored = 0;
    for (int i = 0; i < 4; ++i)
        stored |= static_cast<std::uint32_t>(bytes[length - 4 + i]) << (8 * i);
    if (crc32(bytes.first(length - 4)) != stored) return std::nullopt;

    FirmwareInfo info;
    info.model = bytes[5];
    info.length = length;
    info.slotCount = static_cast<std::uint16_t>(get16(bytes, 8));
    info.framePeriodUs = static_cast<std::uint16_t>(get16(bytes, 10));
    // Text without a terminating zero ends at the checksum.
    for (std::size_t i = kHeaderSize; i < length - 4 && bytes[i] != 0; ++i) {
        const auto c = bytes[i];
        // Back to UTF-8 for the monitor.
        if (c < 0x80) {
            info.description += static_cast<char>(c);
        } else {
            // E4 becomes C3 A4 again.
            info.description += static_cast<char>(0xC0 | (c >> 6));
            info.description += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return info;
}

}  // namespace kvt
