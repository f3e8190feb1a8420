// SPDX-License-Identifier: Apache-2.0
// libFuzzer target: random port-access sequences through the library's routing into the card
// model, with the card's own stop timer and direct writes mixed in. AddressSanitizer catches any
// access outside card memory; the checks below catch a model that loses its own rules.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "kvtcard/virtual_card_ports.h"
#include "kvtdmx32/routing_port_space.h"

namespace {

using namespace kvt;

class OneCard final : public CardSocket {
  public:
    explicit OneCard(PortSpace& card) : card_(card) {}
    PortSpace* cardAt(Port base) override { return base == 0x120 ? &card_ : nullptr; }

  private:
    PortSpace& card_;
};

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A separate allocation of exactly the card's size: one byte past it is an ASan report.
    // Kept across inputs (clearing 64 KiB per input would be most of the run); each input
    // starts from the state the previous one left, as a card in use would.
    static const auto card = std::make_unique<CardState>();
    atomicField(card->typeCode).store(size > 0 ? data[0] : 128);
    VirtualCardPorts model(*card);
    OneCard socket(model);
    EmptyBus bus;
    RoutingPortSpace ports(&socket, bus);

    for (std::size_t i = 0; i + 2 < size; i += 3) {
        const std::uint8_t op = data[i];
        const std::uint8_t value = data[i + 1];
        const std::uint8_t extra = data[i + 2];
        // Mostly the card's ports, sometimes anywhere in the port space.
        const Port port = (op & 0x80) ? static_cast<Port>(extra << 8 | value)
                                      : static_cast<Port>(0x11C + (op & 7));
        switch ((op >> 3) & 7) {
            case 0:
            case 1:
            case 2:
                ports.out(port, value);
                break;
            case 3:
            case 4:
                (void)ports.in(port);
                break;
            case 5: {  // the output stage's timer fires on whatever stop is pending
                const std::uint64_t word = atomicField(card->control).load();
                resolveLoneStop(*card, control::sequence(word) + (extra & 1));
                break;
            }
            case 6:  // kvtcard poke
                writeMemory(*card, static_cast<std::uint16_t>(extra << 8 | value), value);
                break;
            default: {  // a full byte write and read back through the protocol
                const auto address = static_cast<std::uint16_t>(extra << 8 | value);
                ports.out(0x120, static_cast<Byte>(address & 0xFF));
                ports.out(0x121, static_cast<Byte>(address >> 8));
                ports.out(0x122, extra);
                ports.out(0x120, static_cast<Byte>(address & 0xFF));
                ports.out(0x121, static_cast<Byte>(address >> 8));
                check(ports.in(0x122) == extra);
                check((atomicField(card->control).load() & control::kStopPending) == 0);
                break;
            }
        }
        const std::uint64_t word = atomicField(card->control).load();
        check((word & control::kFlags &
               ~(control::kRunning | control::kStopPending | control::kStoppedByTimeout)) == 0);
        check(atomicField(card->firmwareEnd).load() <= kFirmwareLimit);
    }
    // A start always leaves output running with the type code presented.
    (void)ports.in(0x123);
    check(outputRunning(*card));
    check(readMemory(*card, kTypeCodeAddress) == atomicField(card->typeCode).load());
    return 0;
}
