// SPDX-License-Identifier: Apache-2.0
// Where the port library finds virtual cards: the one interface between the library and the card
// that lives in the user's shared memory (virtualcard/ implements it).
#pragma once

#include "kvtdmx32/port_space.h"

namespace kvt {

// The sockets a virtual card can be plugged into, one per candidate base.
class CardSocket {
  public:
    virtual ~CardSocket() = default;
    // The card answering at this candidate base now, or nullptr. Asked at every access to base+0
    // and base+3, one of which begins every library call, so it must be as cheap as a memory
    // read. A card it returns must stay valid memory for the life of the socket.
    virtual PortSpace* cardAt(Port base) = 0;
};

}  // namespace kvt
