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

// Shows the card until the window is closed, signalFd (a signalfd for SIGINT and SIGTERM) becomes
// readable or the card is lost. Returns the process's exit code.
int showCardMonitor(MonitoredCard& card, int signalFd, char* programName);

// A message box: the card at base was not plugged in, detail says why.
void tellNotPlugged(const char* base, const char* detail, char* programName);

}  // namespace kvt

// The module's entry points, looked up by these names.
extern "C" {
int kvtcard_show_monitor(kvt::MonitoredCard* card, int signalFd, char* programName);
// Before the card is plugged in: 0 when the window can open here, else 1 with why (in English,
// for stderr) in why[0..size).
int kvtcard_monitor_display_problem(char* why, unsigned size);
// The card asked for with its window was not plugged in: says so on the desktop, with the
// card's own words in detail, and returns when the user has read it.
void kvtcard_monitor_tell_not_plugged(const char* base, const char* detail, char* programName);
}
