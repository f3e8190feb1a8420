// The monitor window of `kvtcard run`, or its absence in a build without Qt.
#pragma once

#include "kvtcard/card_plug.h"
#include "kvtcard/output_stage.h"

namespace kvt {

// Shows the card until the window is closed or signalFd (a signalfd for SIGINT and SIGTERM)
// becomes readable, or the plug is lost. Returns the process's exit code.
int runCardMonitor(CardPlug& plug, OutputStage& stage, int signalFd, int argc, char** argv);

// Whether this build has a monitor at all.
bool haveCardMonitor();

}  // namespace kvt
