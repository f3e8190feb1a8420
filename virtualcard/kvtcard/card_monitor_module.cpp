#include "card_monitor_module.h"

#include <dlfcn.h>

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
    const std::string path = programModulePath("kvtcard-monitor.so");
    // Loaded once for the life of the process: Qt does not come apart cleanly.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto entry = handle != nullptr
                     ? reinterpret_cast<Entry>(::dlsym(handle, "kvtcard_show_monitor"))
                     : nullptr;
    if (entry == nullptr) {
        const char* error = ::dlerror();
        why = error != nullptr ? error : path;
        return nullptr;
    }
    return std::unique_ptr<CardMonitorModule>(new CardMonitorModule(entry));
}

int CardMonitorModule::show(CardPlug& plug, OutputStage& stage, int signalFd, char* programName) {
    PluggedCardLooks card(plug, stage);
    return entry_(&card, signalFd, programName);
}

}  // namespace kvt
