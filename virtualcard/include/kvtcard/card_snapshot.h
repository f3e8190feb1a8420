// One moment of a plugged-in card as its monitor shows it, read straight from card memory.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kvtcard/card_state.h"
#include "kvtcard/dmx_output.h"
#include "kvtcard/firmware_image.h"
#include "kvtcard/output_stage.h"
#include "kvtdmx32/port_space.h"

namespace kvt {

struct CardSnapshot {
    Port base = 0;
    std::uint8_t typeCode = 0;
    bool running = false;
    std::uint64_t frames = 0;
    // Highest address below 1008 written since plug-in, plus one (the probe's write counts).
    std::uint32_t firmwareBytes = 0;
    // The image among those bytes, when they hold one of our format.
    std::optional<FirmwareInfo> firmware;
    std::array<std::uint8_t, kParameterBlockSize> parameterBlock{};
    DmxFrame channels{};
    std::vector<OutputInfo> outputs;
};

CardSnapshot takeSnapshot(CardState& card, Port base, const OutputStage& stage);

// "sendet", "gestoppt", "Fehler: <detail>"
std::string outputStateText(const OutputStatus& status);

}  // namespace kvt
