// SPDX-License-Identifier: Apache-2.0
#include "card_monitor_module.h"

#include "card_monitor.h"
#include "kvtcard/card_snapshot.h"
#include "program_module.h"

namespace kvt {
namespace {

// The window asks, kvtcard answers from its own card: the snapshot code stays in the program.
class PluggedCardLooks final : public MonitoredCard {
  public:
    PluggedCardLooks(CardPlug& plug, OutputStage& stage)
        : plug_(plug), snapshots_(plug.state(), plug.base(), stage) {}

    bool lost() const override { return plug_.lost(); }
    const CardSnapshot& look(std::chrono::steady_clock::time_point now) override {
        return snapshots_.take(now);
    }

  private:
    CardPlug& plug_;
    SnapshotTaker snapshots_;
};

}  // namespace

std::unique_ptr<CardMonitorModule> CardMonitorModule::load(std::string& why) {
    const auto entry = reinterpret_cast<MonitorEntry>(
        programModuleEntry("kvtcard-monitor.so", kMonitorSymbol, why));
    if (entry == nullptr) return nullptr;
    return std::unique_ptr<CardMonitorModule>(new CardMonitorModule(entry));
}

int CardMonitorModule::show(CardPlug& plug, OutputStage& stage, int signalFd, char* programName) {
    PluggedCardLooks card(plug, stage);
    return entry_(&card, signalFd, programName);
}

}  // namespace kvt
