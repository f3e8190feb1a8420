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

// The module's entry points, typed as card_monitor.h declares them.
struct CardMonitorModule::Entries {
    decltype(&kvtcard_show_monitor) show = nullptr;
    decltype(&kvtcard_monitor_display_problem) displayProblem = nullptr;
    decltype(&kvtcard_monitor_tell_not_plugged) tellNotPlugged = nullptr;
};

CardMonitorModule::CardMonitorModule(std::unique_ptr<Entries> entries)
    : entries_(std::move(entries)) {}
CardMonitorModule::~CardMonitorModule() = default;

std::unique_ptr<CardMonitorModule> CardMonitorModule::load(std::string& why) {
    constexpr const char* kModule = "kvtcard-monitor.so";
    auto entries = std::make_unique<Entries>();
    entries->show = reinterpret_cast<decltype(entries->show)>(
        programModuleEntry(kModule, "kvtcard_show_monitor", why));
    if (entries->show == nullptr) return nullptr;
    entries->displayProblem = reinterpret_cast<decltype(entries->displayProblem)>(
        programModuleEntry(kModule, "kvtcard_monitor_display_problem", why));
    if (entries->displayProblem == nullptr) return nullptr;
    entries->tellNotPlugged = reinterpret_cast<decltype(entries->tellNotPlugged)>(
        programModuleEntry(kModule, "kvtcard_monitor_tell_not_plugged", why));
    if (entries->tellNotPlugged == nullptr) return nullptr;
    return std::unique_ptr<CardMonitorModule>(new CardMonitorModule(std::move(entries)));
}

std::string CardMonitorModule::displayProblem() {
    char why[512] = {};
    return entries_->displayProblem(why, sizeof why) == 0 ? std::string() : std::string(why);
}

int CardMonitorModule::show(CardPlug& plug, OutputStage& stage, int signalFd, char* programName) {
    PluggedCardLooks card(plug, stage);
    return entries_->show(&card, signalFd, programName);
}

void CardMonitorModule::tellNotPlugged(const std::string& base, const std::string& why,
                                       char* programName) {
    entries_->tellNotPlugged(base.c_str(), why.c_str(), programName);
}

}  // namespace kvt
