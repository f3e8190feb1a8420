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

}  // extern "C"

namespace kvt {

// What the loaders cast the looked-up addresses to, and the names they look up.
using OladConnectionEntry = decltype(&kvtcard_make_olad_connection);
using MonitorEntry = decltype(&kvtcard_show_monitor);
inline constexpr const char* kOladConnectionSymbol = "kvtcard_make_olad_connection";
inline constexpr const char* kMonitorSymbol = "kvtcard_show_monitor";

}  // namespace kvt
