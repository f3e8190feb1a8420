// SPDX-License-Identifier: Apache-2.0
// One moment of a plugged-in card as its monitor shows it, read straight from card memory.
#pragma once

#include <array>
#include <chrono>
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
    OnStop onStop = OnStop::Release;  // what receivers see when output stops
    std::uint64_t frames = 0;
    // Highest address below 1008 written since plug-in, plus one (the probe's write counts).
    std::uint32_t firmwareBytes = 0;
    // The image among those bytes, when they hold one of our format.
    std::optional<FirmwareInfo> firmware;
    std::array<std::uint8_t, kParameterBlockSize> parameterBlock{};
    DmxFrame channels{};
    std::vector<OutputInfo> outputs;
};

// A plain sentence for the user when nothing the card sends can be reaching a fixture: no
// network output at all, output stopped, or no output sending. "" when something can.
std::string nothingReachesText(const CardSnapshot& snapshot);

// Takes the monitor's snapshots of one card, look after look, reading again only what may have
// changed of what is costly to read: the firmware image is checked only when its bytes changed,
// and the outputs' targets (one may ask the system for its network interfaces) when an output's
// state changed, when outputs were added, or kTargetInterval after the last reading.
//
// Threads: one taker belongs to one thread (the monitor's window thread), which alone calls
// take(); the snapshot it returns is valid until that thread's next take(). It reads the card's
// memory with relaxed atomic loads and takes no lock of the card's, so the programs that use the
// card never wait for it; the outputs come through OutputStage's own short lock.
class SnapshotTaker {
  public:
    static constexpr std::chrono::seconds kTargetInterval{1};

    SnapshotTaker(CardState& card, Port base, const OutputStage& stage);
    const CardSnapshot& take(
        std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

  private:
    void readOutputs(std::chrono::steady_clock::time_point now);

    CardState& card_;
    const OutputStage& stage_;
    CardSnapshot snapshot_;
    std::vector<std::uint8_t> firmwareBytes_;
    std::vector<std::uint8_t> readBytes_;
    bool outputsRead_ = false;
    std::uint64_t outputsReplaced_ = 0;
    std::chrono::steady_clock::time_point targetsReadAt_{};
};

// What receivers see when output stops, as the monitor and `kvtcard status` say it.
inline const char* onStopText(OnStop onStop) {
    return onStop == OnStop::Hold ? "letzten Stand halten (--on-stop hold)"
                                  : "Stream beenden (--on-stop release)";
}

// "sendet", "gestoppt", "Fehler: <detail>". Inline, so that the monitor module carries it
// without the card's code.
inline std::string outputStateText(const OutputStatus& status) {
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

// "100 Bytes – KVTDMX12.BIN, Prüfsumme stimmt", "1 Bytes", "40 Bytes – kein bekanntes Abbild".
// Inline, for the monitor module as outputStateText.
inline std::string firmwareText(const CardSnapshot& s) {
    std::string text = std::to_string(s.firmwareBytes) + " Bytes";
    if (s.firmware) {
        text += " – KVTDMX" + std::to_string(s.firmware->model) + ".BIN, Prüfsumme stimmt";
    } else if (s.firmwareBytes > 1) {
        text += " – kein bekanntes Abbild";
    }
    return text;
}

}  // namespace kvt
