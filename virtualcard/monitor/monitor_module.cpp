// SPDX-License-Identifier: Apache-2.0
// kvtcard-monitor.so's one exported symbol (kvtcard/program_modules.h).
#include <type_traits>

#include "card_monitor.h"
#include "kvtcard/program_modules.h"

// What kvtcard casts the looked-up address to must be exactly the type of this definition.
static_assert(std::is_same_v<decltype(&kvtcard_show_monitor), kvt::MonitorEntry>);

extern "C" __attribute__((visibility("default"))) int kvtcard_show_monitor(kvt::MonitoredCard* card,
                                                                           int signalFd,
                                                                           char* programName) {
    return kvt::showCardMonitor(*card, signalFd, programName);
}
