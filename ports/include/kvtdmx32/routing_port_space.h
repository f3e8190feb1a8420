// SPDX-License-Identifier: Apache-2.0
// Sends each port access to the virtual card plugged in at its base, else to a fallback bus.
#pragma once

#include <array>
#include <atomic>

#include "kvtdmx32/card_ports.h"
#include "kvtdmx32/card_socket.h"
#include "kvtdmx32/port_space.h"

namespace kvt {

// Asks the sockets at base+0 and base+3 and sends base+1 and base+2 where that answer went, so
// one call's accesses reach one card and only one socket lookup is paid per call.
class RoutingPortSpace final : public PortSpace {
  public:
    // sockets may be null: then everything goes to the fallback.
    RoutingPortSpace(CardSocket* sockets, PortSpace& fallback)
        : sockets_(sockets), fallback_(fallback) {}

    Byte in(Port port) override { return target(port).in(port); }
    void out(Port port, Byte value) override { target(port).out(port, value); }

    // One socket lookup for a whole call: its accesses then go straight to the card or the bus.
    PortSpace& portsFor(Port base) override {
        if (sockets_ == nullptr) return fallback_;
        if (!isCandidateBase(base)) return *this;  // a stray base: decide port by port
        PortSpace* card = sockets_->cardAt(base);
        return card != nullptr ? *card : fallback_;
    }

  private:
    PortSpace& target(Port port) {
        const auto base = static_cast<Port>(port & ~Port{3});
        // 0x100, 0x120, 0x140, 0x160 are exactly the ports with these bits.
        if (sockets_ == nullptr || (base & 0xFF9F) != 0x100) return fallback_;
        std::atomic<PortSpace*>& routed = routed_[(base >> 5) & 3];
        const auto offset = static_cast<Port>(port & 3);
        PortSpace* card = nullptr;
        if (offset == kAddressLowOffset || offset == kStartOffset) {
            card = sockets_->cardAt(base);
            routed.store(card, std::memory_order_relaxed);
        } else {
            card = routed.load(std::memory_order_relaxed);
        }
        return card != nullptr ? *card : fallback_;
    }

    CardSocket* sockets_;
    PortSpace& fallback_;
    // Per candidate base, where its last base+0 or base+3 access went. Atomic because threads
    // may talk to different cards at once; each card's own accesses come one at a time.
    std::array<std::atomic<PortSpace*>, 4> routed_{};
};

}  // namespace kvt
