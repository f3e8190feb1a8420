// SPDX-License-Identifier: Apache-2.0
// The card's actions on its shared state, through the same port model the library uses.
#include "kvtcard/card_actions.h"

#include "kvtcard/virtual_card_ports.h"

namespace kvt {

void setChannels(CardState& card, int firstChannel, std::span<const std::uint8_t> values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        writeMemory(card, static_cast<std::uint16_t>(kFirstSlotAddress - 1 + firstChannel + i),
                    values[i]);
    }
}

void blackout(CardState& card) {
    for (std::uint16_t i = 0; i < kLastChannel; ++i) {
        writeMemory(card, static_cast<std::uint16_t>(kFirstSlotAddress + i), 0);
    }
}

void startOutput(CardState& card, Port base, StageWaker& waker) {
    VirtualCardPorts ports(card, waker);
    ports.in(static_cast<Port>(base + 3));
}

void stopOutput(CardState& card, Port base, StageWaker& waker) {
    VirtualCardPorts ports(card, waker);
    ports.out(base, 0x00);
}

}  // namespace kvt
