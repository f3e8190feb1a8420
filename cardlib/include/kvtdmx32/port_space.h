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
};

// An ISA bus with nothing plugged in: the data lines float high, so every read yields 0xFF,
// and writes go nowhere.
class EmptyBus final : public PortSpace {
public:
    Byte in(Port) override { return 0xFF; }
    void out(Port, Byte) override {}
};

}  // namespace kvt
