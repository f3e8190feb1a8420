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
    // Keeps the caller's plug by reference and takes snapshots from its state and from the stage,
    // so both must outlive this object.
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

// Looks up the three entry points one after the other and returns the first failure, so a
// CardMonitorModule exists only with all three entries set.
Result<std::unique_ptr<CardMonitorModule>> CardMonitorModule::load() {
    constexpr const char* kModule = "kvtcard-monitor.so";
    const auto show = programModuleEntry(kModule, kMonitorSymbol);
    if (!show) return show.failure();
    const auto displayProblem = programModuleEntry(kModule, kMonitorDisplayProblemSymbol);
    if (!displayProblem) return displayProblem.failure();
    const auto tellNotPlugged = programModuleEntry(kModule, kMonitorTellNotPluggedSymbol);
    if (!tellNotPlugged) return tellNotPlugged.failure();
    // The casts check nothing: each entry type has to match the function the module defines under
    // that symbol.
    return std::unique_ptr<CardMonitorModule>(new CardMonitorModule(
        Entries{reinterpret_cast<MonitorEntry>(*show),
                reinterpret_cast<MonitorDisplayProblemEntry>(*displayProblem),
                reinterpret_cast<MonitorTellNotPluggedEntry>(*tellNotPlugged)}));
}

Result<void> CardMonitorModule::checkDisplay() {
    // Zeroed, so the reason is an empty string and not stray bytes if the module reports a problem
    // without writing one.
    char why[512] = {};
    if (entries_.displayProblem(why, sizeof why) != 0) return fail(why);
    return {};
}

int CardMonitorModule::show(CardPlug& plug, OutputStage& stage, int signalFd, char* programName) {
    // Lives on this stack frame, so the module may use the pointer only until its show entry
    // returns.
    PluggedCardLooks card(plug, stage);
    return entries_.show(&card, signalFd, programName);
}

void CardMonitorModule::tellNotPlugged(const std::string& base, const std::string& why,
                                       char* programName) {
    // Both texts are borrowed from the caller's strings for the length of this call.
    entries_.tellNotPlugged(base.c_str(), why.c_str(), programName);
}

}  // namespace kvt
