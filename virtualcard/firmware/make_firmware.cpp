// SPDX-License-Identifier: Apache-2.0
// Writes the virtual card's firmware image for one card model: make_firmware 12 KVTDMX12.BIN
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kvtcard/firmware_image.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_firmware MODEL FILE\n");
        return 2;
    }
    const int model = std::atoi(argv[1]);
    const auto image = kvt::buildFirmwareImage(model);
    std::FILE* file = std::fopen(argv[2], "wb");
    if (file == nullptr) {
        std::perror(argv[2]);
        return 1;
    }
    const bool ok = std::fwrite(image.data(), 1, image.size(), file) == image.size();
    if (std::fclose(file) != 0 || !ok) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
