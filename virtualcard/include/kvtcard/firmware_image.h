// SPDX-License-Identifier: Apache-2.0
// The virtual card's own firmware image format: what KVTDMX12.BIN and KVTDMX16.BIN contain.
//
// Byte k of the file lands at card address k. All numbers little-endian.
//   0..3   "KVTF"
//   4      format version, 1
//   5      card model: 12 or 16 (the file name's number)
//   6..7   image length in bytes, this header and the checksum included
//   8..9   channel slots the card forms per frame: 512
//   10..11 frame period in microseconds: 22668 (a full DMX-512 universe)
//   12..15 zero
//   16..   description, ISO 8859-1, NUL-terminated, padded with NUL to a multiple of 16
//   last 4 CRC-32 (the zlib one) of every byte before it
// An image stays below card address 1008, so it never reaches the parameter block.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kvt {

struct FirmwareInfo {
    int model = 0;
    std::size_t length = 0;
    std::uint16_t slotCount = 0;
    std::uint16_t framePeriodUs = 0;
    std::string description;

    bool operator==(const FirmwareInfo&) const = default;
};

std::vector<std::uint8_t> buildFirmwareImage(int model);

// The image at the start of bytes, if it is one of this format with a matching checksum.
std::optional<FirmwareInfo> parseFirmwareImage(std::span<const std::uint8_t> bytes);

std::uint32_t crc32(std::span<const std::uint8_t> bytes);

}  // namespace kvt
