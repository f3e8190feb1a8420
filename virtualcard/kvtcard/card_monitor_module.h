// SPDX-License-Identifier: Apache-2.0
// kvtcard's side of the monitor window: kvtcard-monitor.so, loaded only for a run that shows the
// window, so a headless card maps no Qt at all.
#pragma once

#include <memory>
#include <string>

#include "kvtcard/card_plug.h"
#include "kvtcard/output_stage.h"

namespace kvt {

class MonitoredCard;

class CardMonitorModule {
  public:
    // nullptr, with why in `why`, when the module or the libraries it needs cannot be loaded.
    static std::unique_ptr<CardMonitorModule> load(std::string& why);

    // Shows the card until the window is closed, signalFd becomes readable or the plug is lost;
    // returns the process's exit code.
    int show(CardPlug& plug, OutputStage& stage, int signalFd, char* programName);

  private:
    using Entry = int (*)(MonitoredCard*, int, char*);
    explicit CardMonitorModule(Entry entry) : entry_(entry) {}
    Entry entry_;
};

}  // namespace kvt
