// The virtual card at the port level: what each access to base+0..3 does to the card's state.
#pragma once

#include <cstdint>

#include "kvtcard/card_state.h"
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
// Only the low two bits of the port count. No system call, no lock: plain atomics on CardState,
// so accesses from any process are memory operations. Callers serialise their accesses to one
// card, as with the real card; the output stage and kvtcard may act on the state meanwhile.
class VirtualCardPorts final : public PortSpace {
  public:
    explicit VirtualCardPorts(CardState& card) : card_(&card) {}

    Byte in(Port port) override;
    void out(Port port, Byte value) override;

  private:
    // Settles a pending stop because some access other than a base+1 write followed it.
    void settlePendingStop();
    std::uint16_t latchedAddress() const;

    CardState* card_;
};

// The card's own timer: if the pending stop numbered `sequence` is still pending, it becomes a
// stop. Returns whether it did. Called by the output stage once a pending stop has waited long
// enough that no base+1 write can be on its way.
bool resolveLoneStop(CardState& card, std::uint32_t sequence);

// Power-on state for a card being plugged in: memory cleared, output stopped, counters zero.
void resetCard(CardState& card, std::uint8_t typeCode);

}  // namespace kvt
