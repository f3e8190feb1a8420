// SPDX-License-Identifier: Apache-2.0
// The entry points of the two modules kvtcard loads only when it needs them: kvtcard-olad.so
// (OLA's client, for an --ola output) and kvtcard-monitor.so (the Qt window). Each module's
// definition and kvtcard's loader include this one declaration, so the compiler checks both
// sides: a definition that differs is a conflicting declaration of a C function, and the
// loaders take their pointer types from here.
#pragma once

#include <cstdint>

namespace kvt {
class MonitoredCard;
namespace net {
class OlaConnection;
}
}  // namespace kvt

extern "C" {

// kvtcard-olad.so: a new connection to olad at its RPC port, owned by the caller (delete it).
// Never nullptr.
kvt::net::OlaConnection* kvtcard_make_olad_connection(std::uint16_t rpcPort);

// kvtcard-monitor.so: shows the card until the window is closed, signalFd (a signalfd for
// SIGINT, SIGTERM and SIGHUP) becomes readable or the card is lost; returns the process's exit
// code. Runs Qt's event loop on the calling thread, which must be the main thread.
int kvtcard_show_monitor(kvt::MonitoredCard* card, int signalFd, char* programName);

// kvtcard-monitor.so, before the card is plugged in: 0 when the window can open here, else 1 with
// why (in English, for stderr) in why[0..size).
int kvtcard_monitor_display_problem(char* why, unsigned size);

// kvtcard-monitor.so: the card asked for with its window was not plugged in. Says so on the
// desktop, with the card's own words in detail, and returns when the user has read it.
void kvtcard_monitor_tell_not_plugged(const char* base, const char* detail, char* programName);

}  // extern "C"

namespace kvt {

// What the loaders cast the looked-up addresses to, and the names they look up.
using OladConnectionEntry = decltype(&kvtcard_make_olad_connection);
using MonitorEntry = decltype(&kvtcard_show_monitor);
using MonitorDisplayProblemEntry = decltype(&kvtcard_monitor_display_problem);
using MonitorTellNotPluggedEntry = decltype(&kvtcard_monitor_tell_not_plugged);
inline constexpr const char* kOladConnectionSymbol = "kvtcard_make_olad_connection";
inline constexpr const char* kMonitorSymbol = "kvtcard_show_monitor";
inline constexpr const char* kMonitorDisplayProblemSymbol = "kvtcard_monitor_display_problem";
inline constexpr const char* kMonitorTellNotPluggedSymbol = "kvtcard_monitor_tell_not_plugged";

}  // namespace kvt
