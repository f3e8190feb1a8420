// Sends each port access to the virtual card plugged in at its base, else to a fallback bus.
#pragma once

#include "kvtdmx32/card_ports.h"
#include "kvtdmx32/port_space.h"

namespace kvt {

// The sockets a virtual card can be plugged into, one per candidate base.
class CardSocket {
public:
    virtual ~CardSocket() = default;
    // The card answering at this candidate base now, or nullptr. Asked on every access to
    // base..base+3, so it must be as cheap as a memory read.
    virtual PortSpace* cardAt(Port base) = 0;
};

class RoutingPortSpace final : public PortSpace {
public:
    // sockets may be null: then everything goes to the fallback.
    RoutingPortSpace(CardSocket* sockets, PortSpace& fallback)
        : sockets_(sockets), fallback_(fallback) {}

    Byte in(Port port) override { return target(port).in(port); }
    void out(Port port, Byte value) override { target(port).out(port, value); }

private:
    PortSpace& target(Port port) {
        const auto base = static_cast<Port>(port & ~Port{3});
        if (sockets_ != nullptr && isCandidateBase(base)) {
            if (PortSpace* card = sockets_->cardAt(base)) return *card;
        }
        return fallback_;
    }

    CardSocket* sockets_;
    PortSpace& fallback_;
};

}  // namespace kvt
