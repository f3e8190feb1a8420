// SPDX-License-Identifier: Apache-2.0
// The card's port protocol on an abstract port space.
#include "kvtdmx32/card_ports.h"

#include <cstdio>

namespace kvt {
namespace {

constexpr Byte lowByte(std::uint16_t value) { return static_cast<Byte>(value & 0xFFu); }
constexpr Byte highByte(std::uint16_t value) { return static_cast<Byte>(value >> 8); }
// Port arithmetic wraps in 16 bits, as the processor's port numbers do.
constexpr Port portAt(std::int16_t base, Port offset) {
    // The sum is computed as int, so the outer cast does the wrapping: base -1 is port 0xFFFF, and
    // offset 3 gives 0x0002.
    return static_cast<Port>(static_cast<Port>(base) + offset);
}

void setAddress(PortSpace& ports, std::int16_t base, std::int16_t address) {
    // Unsigned before the split, so a negative address shifts in no sign bits; 1024 (0x0400) goes
    // out as 0x00, then 0x04.
    const auto a = static_cast<std::uint16_t>(address);
    ports.out(portAt(base, kAddressLowOffset), lowByte(a));
    ports.out(portAt(base, kAddressHighOffset), highByte(a));
}

}  // namespace

std::string baseText(Port base) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%03x", static_cast<unsigned>(base));
    return text;
}

std::int32_t probeCard(PortSpace& ports) {
    for (Port base : kCandidateBases) {
        PortSpace& candidate = ports.portsFor(base);
        const auto b = static_cast<std::int16_t>(base);
        setAddress(candidate, b, 0);
        candidate.out(portAt(b, kDataOffset), kProbePattern);
        // An empty bus reads 0xFF, which cannot match the pattern. A hit leaves later candidates
        // untouched, but the pattern stays at address 0 of the card found.
        if (candidate.in(portAt(b, kDataOffset)) == kProbePattern) return base;
    }
    return 0;
}

std::int32_t writeCardByte(PortSpace& ports, std::int16_t base, std::int16_t address,
                           std::int16_t value) {
    const auto b = static_cast<Port>(base);
    // Only the low eight bits of value are kept: 256 stores 0 and -1 stores 255.
    ports.portsFor(b).writeAt(b, static_cast<std::uint16_t>(address),
                              lowByte(static_cast<std::uint16_t>(value)));
    return 0;
}

std::int32_t readCardByte(PortSpace& ports, std::int16_t base, std::int16_t address) {
    const auto b = static_cast<Port>(base);
    // Byte is unsigned, so 0xFF widens to 255, not -1.
    return ports.portsFor(b).readAt(b, static_cast<std::uint16_t>(address));
}

std::int32_t startOutput(PortSpace& ports, std::int16_t base) {
    (void)ports.portsFor(static_cast<Port>(base)).in(portAt(base, kStartOffset));
    // Base 0x100 returns 259 (0x103); a port from 0x8000 up comes back negative.
    return static_cast<std::int16_t>(portAt(base, kStartOffset));
}

std::int32_t stopOutput(PortSpace& ports, std::int16_t base) {
    ports.portsFor(static_cast<Port>(base)).out(portAt(base, kAddressLowOffset), 0x00);
    return base;
}

}  // namespace kvt
