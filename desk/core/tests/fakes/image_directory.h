// SPDX-License-Identifier: Apache-2.0
// A temporary program directory holding the two firmware images.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace tolva6::testing {

// Creates a directory of its own with two image files of chosen sizes, each filled with one byte
// value so that a cell's content tells which image it came from, and deletes it on destruction.
// Copying is disabled because a copy's destructor would remove the directory under the other
// object.
class ImageDirectory {
  public:
    ImageDirectory(std::size_t firstSize, std::size_t secondSize) {
        // The process id separates parallel test runs and the counter separates objects within one
        // run.
        static int counter = 0;
        path_ = std::filesystem::path(::testing::TempDir()) /
                ("tolva6-images-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        std::filesystem::create_directories(path_);
        write("KVTDMX12.BIN", firstSize, 0x12);
        write("KVTDMX16.BIN", secondSize, 0x16);
    }
    ~ImageDirectory() { std::filesystem::remove_all(path_); }
    ImageDirectory(const ImageDirectory&) = delete;
    ImageDirectory& operator=(const ImageDirectory&) = delete;

    std::string path() const { return path_.string(); }
    void remove(const std::string& name) const { std::filesystem::remove(path_ / name); }

  private:
    void write(const std::string& name, std::size_t size, unsigned char fill) const {
        std::ofstream out(path_ / name, std::ios::binary);
        for (std::size_t k = 0; k < size; ++k) out.put(static_cast<char>(fill));
    }
    std::filesystem::path path_;
};

}  // namespace tolva6::testing
