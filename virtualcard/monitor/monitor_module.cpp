// SPDX-License-Identifier: Apache-2.0
// kvtcard-monitor.so's one exported symbol.
#include "card_monitor.h"

extern "C" __attribute__((visibility("default"))) int kvtcard_show_monitor(kvt::MonitoredCard* card,
                                                                           int signalFd,
                                                                           char* programName) {
    return kvt::showCardMonitor(*card, signalFd, programName);
}
