// SPDX-License-Identifier: Apache-2.0
// The card port library KVTDMX32 as the desk sees it: five functions, 16-bit arguments.
#pragma once

#include <cstdint>

namespace tolva6 {

// Results are 32-bit as the library returns them. The real one binds each function at its first
// call and throws RuntimeError when the library or the function cannot be found.
class CardLibrary {
  public:
    virtual ~CardLibrary() = default;
    virtual std::int32_t vbCardAdr(std::int16_t unused) = 0;
    virtual std::int32_t vbWByte(std::int16_t base, std::int16_t address, std::int16_t value) = 0;
    virtual std::int32_t vbRByte(std::int16_t base, std::int16_t address) = 0;
    virtual std::int32_t vbDMXStart(std::int16_t base) = 0;
    virtual std::int32_t vbDMXStop(std::int16_t base) = 0;
};

}  // namespace tolva6
