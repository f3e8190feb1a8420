// SPDX-License-Identifier: Apache-2.0
// The module Funktionen: the firmware image loader.
#pragma once

#include <string>

#include "tolva6/card_library.h"
#include "tolva6/program_values.h"

namespace tolva6 {

class Funktionen {
  public:
    Funktionen(ProgramValues& values, CardLibrary& card) : values_(values), card_(card) {}

    // Probes for the card afresh; with a card copies the file at path byte by byte into card
    // memory from address 0, reading each byte back, and sets BytesLoaded. Throws RuntimeError
    // for a file that cannot be read and an image longer than 32767 bytes (before any write).
    void LoadFirmware(const std::string& path);

  private:
    ProgramValues& values_;
    CardLibrary& card_;
};

}  // namespace tolva6
