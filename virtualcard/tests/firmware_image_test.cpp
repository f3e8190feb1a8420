// SPDX-License-Identifier: Apache-2.0
// The firmware images the build makes, and their recognition in card memory.
#include "kvtcard/firmware_image.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "kvtcard/card_state.h"

namespace kvt {
namespace {

// A missing file gives an empty vector, which the caller's ASSERT_FALSE reports with the model
// number.
std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FirmwareImage, BuiltFilesAreOurFormatAndStayBelowTheParameterBlock) {
    for (int model : {12, 16}) {
        const auto file =
            readFile(std::string(KVT_BIN_DIR) + "/KVTDMX" + std::to_string(model) + ".BIN");
        ASSERT_FALSE(file.empty()) << model;
        // Byte for byte, so the other tests may use buildFirmwareImage in place of the built
        // files.
        EXPECT_EQ(file, buildFirmwareImage(model));
        EXPECT_LE(file.size(), kFirmwareLimit);
        const auto info = parseFirmwareImage(file);
        ASSERT_TRUE(info) << model;
        EXPECT_EQ(info->model, model);
        EXPECT_EQ(info->length, file.size());
        EXPECT_EQ(info->slotCount, 512);
        // In microseconds: a little over 44 frames a second.
        EXPECT_EQ(info->framePeriodUs, 22668);
        EXPECT_NE(info->description.find("Kanäle"), std::string::npos) << info->description;
    }
}

TEST(FirmwareImage, AnyChangedByteOrShortImageIsNotRecognised) {
    const auto image = buildFirmwareImage(12);
    for (std::size_t i = 0; i < image.size(); ++i) {
        auto broken = image;
        // Flips the lowest bit in a fresh copy, so each pass has exactly one wrong byte and every
        // position gets its turn.
        broken[i] ^= 0x01;
        EXPECT_FALSE(parseFirmwareImage(broken)) << "byte " << i;
    }
    // One byte short is the closest a truncated image comes to a whole one; the empty span has no
    // header to read at all.
    EXPECT_FALSE(parseFirmwareImage(std::span(image).first(image.size() - 1)));
    EXPECT_FALSE(parseFirmwareImage({}));
}

// 0xCBF43926 is the well-known CRC-32 check value for these nine digits. The span takes its length
// from size(), so the string's terminating zero is not counted.
TEST(FirmwareImage, Crc32IsTheZlibOne) {
    const std::string text = "123456789";
    EXPECT_EQ(crc32(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())),
              0xCBF43926u);
}

}  // namespace
}  // namespace kvt
