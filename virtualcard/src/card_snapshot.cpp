// SPDX-License-Identifier: Apache-2.0
// Reading the monitor's picture of the card; no port access, so it never disturbs a caller.
#include "kvtcard/card_snapshot.h"

#include <algorithm>

namespace kvt {

namespace {

// All but the firmware image and the outputs: a few hundred loads from card memory.
void readCard(CardState& card, CardSnapshot& s) {
    s.typeCode =
        static_cast<std::uint8_t>(atomicField(card.typeCode).load(std::memory_order_relaxed));
    s.running = outputRunning(card);
    s.frames = atomicField(card.frames).load(std::memory_order_relaxed);
    // Any process of the user may write the header: a count past the firmware area is junk.
    s.firmwareBytes = std::min<std::uint32_t>(
        atomicField(card.firmwareEnd).load(std::memory_order_relaxed), kFirmwareLimit);
    for (std::size_t i = 0; i < kParameterBlockSize; ++i) {
        s.parameterBlock[i] =
            readMemory(card, static_cast<std::uint16_t>(kParameterBlockAddress + i));
    }
    for (std::size_t i = 0; i < kDmxSlots; ++i) {
        s.channels[i] = readMemory(card, static_cast<std::uint16_t>(kFirstSlotAddress + i));
    }
}

void readFirmware(CardState& card, std::uint32_t count, std::vector<std::uint8_t>& bytes) {
    bytes.resize(count);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = readMemory(card, static_cast<std::uint16_t>(i));
    }
}

}  // namespace

std::string nothingReachesText(const CardSnapshot& s) {
    if (s.outputs.empty()) {
        return "Die Karte hat keinen Netzausgang (sACN, Art-Net oder OLA): ihre Werte erreichen "
               "kein Gerät.";
    }
    if (!s.running) return "Die DMX-Ausgabe ist gestoppt: die Karte sendet nichts.";
    std::string failing;
    for (const OutputInfo& o : s.outputs) {
        if (o.status.state == OutputState::Sending) return "";
        if (!failing.empty()) failing += "; ";
        failing += o.protocol + ": " + outputStateText(o.status);
    }
    return "Kein Netzausgang sendet (" + failing + "): die Werte erreichen kein Gerät.";
}

SnapshotTaker::SnapshotTaker(CardState& card, Port base, const OutputStage& stage)
    : card_(card), stage_(stage) {
    snapshot_.base = base;
    snapshot_.onStop = stage.onStop();
}

const CardSnapshot& SnapshotTaker::take(std::chrono::steady_clock::time_point now) {
    readCard(card_, snapshot_);
    readFirmware(card_, snapshot_.firmwareBytes, readBytes_);
    // The checksum runs over up to a thousand bytes; they change only while firmware loads.
    if (readBytes_ != firmwareBytes_ || firmwareBytes_.empty()) {
        firmwareBytes_.swap(readBytes_);
        snapshot_.firmware = parseFirmwareImage(firmwareBytes_);
    }
    readOutputs(now);
    return snapshot_;
}

void SnapshotTaker::readOutputs(std::chrono::steady_clock::time_point now) {
    std::vector<OutputStatus> statuses = stage_.outputStatuses();
    // Outputs put in the place of others may have the same states: their targets are new.
    const std::uint64_t replaced = stage_.outputsReplaced();
    bool changed = !outputsRead_ || statuses.size() != snapshot_.outputs.size() ||
                   replaced != outputsReplaced_;
    for (std::size_t i = 0; !changed && i < statuses.size(); ++i) {
        changed = statuses[i] != snapshot_.outputs[i].status;
    }
    if (changed || now - targetsReadAt_ >= kTargetInterval) {
        snapshot_.outputs = stage_.outputs();
        outputsRead_ = true;
        outputsReplaced_ = replaced;
        targetsReadAt_ = now;
    }
}

}  // namespace kvt
