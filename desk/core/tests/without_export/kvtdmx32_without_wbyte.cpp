// SPDX-License-Identifier: Apache-2.0
// A stand-in card library that lacks vbWByte, to show how the desk reports a missing export.
#include <cstdint>

#include "KVTDMX32.h"

extern "C" {
std::int32_t vbCardAdr(std::int32_t) { return 0; }
std::int32_t vbRByte(std::int32_t, std::int32_t) { return 0; }
std::int32_t vbDMXStart(std::int32_t base) { return base + 3; }
std::int32_t vbDMXStop(std::int32_t base) { return base; }
}  // extern "C"
