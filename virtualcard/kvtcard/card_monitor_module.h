// SPDX-License-Identifier: Apache-2.0
// kvtcard's side of the monitor window: kvtcard-monitor.so, loaded only for a run that shows the
// window, so a headless card maps no Qt at all.
#pragma once

#include <memory>
#include <string>

#include "kvtcard/card_plug.h"
#include "kvtcard/output_stage.h"
#include "kvtcard/program_modules.h"

namespace kvt {

class CardMonitorModule {
  public:
    // nullptr, with why in `why`, when the module or the libraries it needs cannot be loaded.
    static std::unique_ptr<CardMonitorModule> load(std::string& why);

    // Shows the card until the window is closed, signalFd becomes readable or the plug is lost;
    // returns the process's exit code.
    int show(CardPlug& plug, OutputStage& stage, int signalFd, char* programName);

  private:
    explicit CardMonitorModule(MonitorEntry entry) : entry_(entry) {}
    MonitorEntry entry_;
};

}  // namespace kvt
