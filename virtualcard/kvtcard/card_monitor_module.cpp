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
    constexpr const char* kModule = "kvtcard-monitor.so";
    const auto show =
        reinterpret_cast<MonitorEntry>(programModuleEntry(kModule, kMonitorSymbol, why));
    if (show == nullptr) return nullptr;
    const auto displayProblem = reinterpret_cast<MonitorDisplayProblemEntry>(
        programModuleEntry(kModule, kMonitorDisplayProblemSymbol, why));
    if (displayProblem == nullptr) return nullptr;
    const auto tellNotPlugged = reinterpret_cast<MonitorTellNotPluggedEntry>(
        programModuleEntry(kModule, kMonitorTellNotPluggedSymbol, why));
    if (tellNotPlugged == nullptr) return nullptr;
    return std::unique_ptr<CardMonitorModule>(
        new CardMonitorModule(Entries{show, displayProblem, tellNotPlugged}));
}

std::string CardMonitorModule::displayProblem() {
    char why[512] = {};
    return entries_.displayProblem(why, sizeof why) == 0 ? std::string() : std::string(why);
}

int CardMonitorModule::show(CardPlug& plug, OutputStage& stage, int signalFd, char* programName) {
    PluggedCardLooks card(plug, stage);
    return entries_.show(&card, signalFd, programName);
}

void CardMonitorModule::tellNotPlugged(const std::string& base, const std::string& why,
                                       char* programName) {
    entries_.tellNotPlugged(base.c_str(), why.c_str(), programName);
}

}  // namespace kvt
