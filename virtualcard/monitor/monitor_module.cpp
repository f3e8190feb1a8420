// SPDX-License-Identifier: Apache-2.0
// kvtcard-monitor.so's exported symbols (kvtcard/program_modules.h).
#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <type_traits>

#include "card_monitor.h"
#include "display_probe.h"
#include "kvtcard/program_modules.h"

// What kvtcard casts the looked-up addresses to must be exactly the types of these definitions.
static_assert(std::is_same_v<decltype(&kvtcard_show_monitor), kvt::MonitorEntry>);
static_assert(
    std::is_same_v<decltype(&kvtcard_monitor_display_problem), kvt::MonitorDisplayProblemEntry>);
static_assert(
    std::is_same_v<decltype(&kvtcard_monitor_tell_not_plugged), kvt::MonitorTellNotPluggedEntry>);

extern "C" __attribute__((visibility("default"))) int kvtcard_show_monitor(kvt::MonitoredCard* card,
                                                                           int signalFd,
                                                                           char* programName) {
    return kvt::showCardMonitor(*card, signalFd, programName);
}

extern "C" __attribute__((visibility("default"))) int kvtcard_monitor_display_problem(
    char* why, unsigned size) {
    // A server that answers at all answers in milliseconds; a loaded machine gets some slack.
    const auto shown = kvt::displayProblem(std::chrono::seconds(5));
    if (shown) return 0;
    const std::string& problem = shown.error();
    if (size > 0) {
        const std::size_t n = std::min<std::size_t>(problem.size(), size - 1);
        std::memcpy(why, problem.data(), n);
        why[n] = '\0';
    }
    return 1;
}

extern "C" __attribute__((visibility("default"))) void kvtcard_monitor_tell_not_plugged(
    const char* base, const char* detail, char* programName) {
    kvt::tellNotPlugged(base, detail, programName);
}
