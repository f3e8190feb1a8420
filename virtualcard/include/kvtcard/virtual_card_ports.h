// SPDX-License-Identifier: Apache-2.0
// The virtual card at the port level: what each access to base+0..3 does to the card's state.
#pragma once

#include <cstdint>

#include "kvtcard/card_state.h"
#include "kvtcard/card_wake.h"
#include "kvtdmx32/port_space.h"

namespace kvt {

// base+0 / base+1 write: latch the address low / high byte. base+2: write or read the byte at the
// latched address. base+3 read: start output, present the type code at 1017, yield the type code.
// Reads of base+0 / base+1 yield the latched bytes; writes to base+3 are ignored.
//
// Stop: a write of 0x00 to base+0 is held as a pending stop. A base+1 write next makes it an
// ordinary address write; any other access next makes it a stop before that access runs. When
// nothing follows, the output stage times it out (resolveLoneStop). Probe, byte writes and byte
// reads therefore never change whether output runs.
//
// Only the low two bits of the port count. No lock: plain atomics on CardState, so accesses from
// any process are memory operations. A start, a stop and a new pending stop also wake the output
// stage, with a system call only when the stage sleeps waiting for just that (card_wake.h); byte
// writes and reads never make one. Callers serialise their accesses to one card, as with the
// real card; the output stage and kvtcard may act on the state meanwhile.
class VirtualCardPorts final : public PortSpace {
  public:
#ifdef _WIN32
    // waker: the card's event, as the library's socket opened it.
    VirtualCardPorts(CardState& card, StageWaker& waker) : card_(&card), waker_(&waker) {}
#else
    explicit VirtualCardPorts(CardState& card, StageWaker& waker = futexStageWaker())
        : card_(&card), waker_(&waker) {}
#endif

    Byte in(Port port) override;
    void out(Port port, Byte value) override;
    // A byte write or read's three accesses in one go, with the same effect on the card.
    void writeAt(Port base, std::uint16_t address, Byte value) override;
    Byte readAt(Port base, std::uint16_t address) override;

  private:
    // Settles a pending stop because some access other than a base+1 write followed it.
    void settlePendingStop();
    // Address low and high as one byte access's first two writes leave them: an earlier pending
    // stop is settled by the low byte, and a 0x00 low byte is no stop since the high byte follows.
    void latchAddress(std::uint16_t address);
    std::uint16_t latchedAddress() const;

    CardState* card_;
    StageWaker* waker_;
};

// The card's own timer: if the pending stop numbered `sequence` is still pending, it becomes a
// stop. Returns whether it did. Called by the output stage once a pending stop has waited long
// enough that no base+1 write can be on its way.
bool resolveLoneStop(CardState& card, std::uint32_t sequence);

// Power-on state for a card being plugged in: memory cleared, output stopped, counters zero.
void resetCard(CardState& card, std::uint8_t typeCode);

}  // namespace kvt
