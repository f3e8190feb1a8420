// SPDX-License-Identifier: Apache-2.0
// The monitor window of `kvtcard run`. It is built as kvtcard-monitor.so, which kvtcard loads only
// when it shows the window, so that a card run headless never maps Qt.
#pragma once

#include <chrono>

#include "kvtcard/card_snapshot.h"

namespace kvt {

// The card as the window sees it. kvtcard keeps the card and the output stage and takes the
// snapshots; the window only asks.
class MonitoredCard {
  public:
    virtual ~MonitoredCard() = default;
    // Another kvtcard took the card over, or its memory went: the window closes.
    virtual bool lost() const = 0;
    virtual const CardSnapshot& look(std::chrono::steady_clock::time_point now) = 0;
};

// Shows the card until the window is closed, signalFd (a signalfd for SIGINT, SIGTERM and SIGHUP)
// becomes readable or the card is lost. Returns the process's exit code. The module's entry point
// (kvtcard/program_modules.h) calls it.
int showCardMonitor(MonitoredCard& card, int signalFd, char* programName);

// A message box: the card at base was not plugged in, detail says why.
void tellNotPlugged(const char* base, const char* detail, char* programName);

}  // namespace kvt
