// SPDX-License-Identifier: Apache-2.0
// The card's port protocol: what each of the five library functions does on the port space.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "kvtdmx32/port_space.h"

namespace kvt {

// Where the card may sit, in the order the probe tries them.
inline constexpr std::array<Port, 4> kCandidateBases{0x100, 0x120, 0x140, 0x160};
inline constexpr Byte kProbePattern = 0xAA;

// Register offsets from the card's base port.
inline constexpr Port kAddressLowOffset = 0;
inline constexpr Port kAddressHighOffset = 1;
inline constexpr Port kDataOffset = 2;
inline constexpr Port kStartOffset = 3;

constexpr bool isCandidateBase(Port port) {
    for (Port base : kCandidateBases) {
        if (base == port) return true;
    }
    return false;
}

// A base as every message names it to the user: "0x100".
std::string baseText(Port base);

// Each takes its arguments as the library's callers pass them (signed 16-bit) and returns the
// library's 32-bit result. Accesses are issued back to back, with no delay, retry or check.

// Writes 0, 0, 0xAA to base+0..2 and reads base+2 at each candidate in turn; the first that
// echoes 0xAA is the result, 0 when none does.
std::int32_t probeCard(PortSpace& ports);
// Address low, address high, data. Always 0.
std::int32_t writeCardByte(PortSpace& ports, std::int16_t base, std::int16_t address,
                           std::int16_t value);
// Address low, address high, read data. 0..255.
std::int32_t readCardByte(PortSpace& ports, std::int16_t base, std::int16_t address);
// Reads base+3; the result is the start port's number, not the byte read.
std::int32_t startOutput(PortSpace& ports, std::int16_t base);
// Writes 0x00 to base+0 and nothing after it; returns base.
std::int32_t stopOutput(PortSpace& ports, std::int16_t base);

}  // namespace kvt
