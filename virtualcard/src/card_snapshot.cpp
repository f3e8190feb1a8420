// Reading the monitor's picture of the card; no port access, so it never disturbs a caller.
#include "kvtcard/card_snapshot.h"

#include <algorithm>

namespace kvt {

CardSnapshot takeSnapshot(CardState& card, Port base, const OutputStage& stage) {
    CardSnapshot s;
    s.base = base;
    s.typeCode =
        static_cast<std::uint8_t>(atomicField(card.typeCode).load(std::memory_order_relaxed));
    s.running = outputRunning(card);
    s.frames = atomicField(card.frames).load(std::memory_order_relaxed);
    // Any process of the user may write the header: a count past the firmware area is junk.
    s.firmwareBytes = std::min<std::uint32_t>(
        atomicField(card.firmwareEnd).load(std::memory_order_relaxed), kFirmwareLimit);
    std::vector<std::uint8_t> firmware(s.firmwareBytes);
    for (std::size_t i = 0; i < firmware.size(); ++i) {
        firmware[i] = readMemory(card, static_cast<std::uint16_t>(i));
    }
    s.firmware = parseFirmwareImage(firmware);
    for (std::size_t i = 0; i < kParameterBlockSize; ++i) {
        s.parameterBlock[i] =
            readMemory(card, static_cast<std::uint16_t>(kParameterBlockAddress + i));
    }
    for (std::size_t i = 0; i < kDmxSlots; ++i) {
        s.channels[i] = readMemory(card, static_cast<std::uint16_t>(kFirstSlotAddress + i));
    }
    s.outputs = stage.outputs();
    return s;
}

std::string outputStateText(const OutputStatus& status) {
    switch (status.state) {
        case OutputState::Sending:
            return "sendet";
        case OutputState::Stopped:
            // Not sending yet for a reason that is no fault: "Name wird aufgelöst …".
            return status.detail.empty() ? "gestoppt" : status.detail;
        case OutputState::Error:
            return status.detail.empty() ? "Fehler" : "Fehler: " + status.detail;
    }
    return "?";
}

}  // namespace kvt
