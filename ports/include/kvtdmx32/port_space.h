// SPDX-License-Identifier: Apache-2.0
// The x86 I/O port space as the card library sees it: byte-wide reads and writes.
#pragma once

#include <cstdint>

namespace kvt {

using Port = std::uint16_t;
using Byte = std::uint8_t;

// One byte-wide port access at a time. Implementations take no lock: callers serialise their
// accesses to one card, as they must with the real card.
class PortSpace {
  public:
    virtual ~PortSpace() = default;
    virtual Byte in(Port port) = 0;
    virtual void out(Port port, Byte value) = 0;

    // The port space that answers base..base+3 for the accesses of one library call. A space that
    // routes by base decides once here instead of at every access.
    virtual PortSpace& portsFor(Port /*base*/) { return *this; }

    // One byte write and one byte read of card memory: address low to base+0, high to base+1,
    // then data at base+2. A space may answer the three accesses at once, provided the effect is
    // exactly theirs.
    virtual void writeAt(Port base, std::uint16_t address, Byte value) {
        out(base, static_cast<Byte>(address & 0xFFu));
        out(static_cast<Port>(base + 1), static_cast<Byte>(address >> 8));
        out(static_cast<Port>(base + 2), value);
    }
    virtual Byte readAt(Port base, std::uint16_t address) {
        out(base, static_cast<Byte>(address & 0xFFu));
        out(static_cast<Port>(base + 1), static_cast<Byte>(address >> 8));
        return in(static_cast<Port>(base + 2));
    }
};

// An ISA bus with nothing plugged in: the data lines float high, so every read yields 0xFF,
// and writes go nowhere.
class EmptyBus final : public PortSpace {
  public:
    Byte in(Port) override { return 0xFF; }
    void out(Port, Byte) override {}
    void writeAt(Port, std::uint16_t, Byte) override {}
    Byte readAt(Port, std::uint16_t) override { return 0xFF; }
};

}  // namespace kvt
