// SPDX-License-Identifier: Apache-2.0
// kvtcard's side of the monitor window: kvtcard-monitor.so, loaded only for a run that shows the
// window, so a headless card maps no Qt at all.
#pragma once

#include <memory>
#include <string>

#include "kvt/result.h"
#include "kvtcard/card_plug.h"
#include "kvtcard/output_stage.h"
#include "kvtcard/program_modules.h"

namespace kvt {

class CardMonitorModule {
  public:
    // A Failure when the module or the libraries it needs cannot be loaded.
    static Result<std::unique_ptr<CardMonitorModule>> load();

    // A Failure saying why when the window cannot open here. Before the card is plugged in: it
    // forks.
    Result<void> checkDisplay();

    // Shows the card until the window is closed, signalFd becomes readable or the plug is lost;
    // returns the process's exit code.
    int show(CardPlug& plug, OutputStage& stage, int signalFd, char* programName);

    // Says on the desktop that the card at base was not plugged in, and why.
    void tellNotPlugged(const std::string& base, const std::string& why, char* programName);

  private:
    struct Entries {
        MonitorEntry show;
        MonitorDisplayProblemEntry displayProblem;
        MonitorTellNotPluggedEntry tellNotPlugged;
    };
    explicit CardMonitorModule(const Entries& entries) : entries_(entries) {}
    Entries entries_;
};

}  // namespace kvt
