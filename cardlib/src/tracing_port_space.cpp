// SPDX-License-Identifier: Apache-2.0
// The port trace: the way a user sees what any program does with the card.
#include "kvtdmx32/tracing_port_space.h"

#include <cstdio>

namespace kvt {

// Both said in the same words on every system, once each: a trace that stays silent about lost
// lines would be trusted.
void TraceFile::reportDropped(const char* why) {
    if (dropReported_.exchange(true)) return;
    std::fprintf(stderr,
                 "KVTDMX32: the port trace %s cannot take every line (%s); lines that cannot be "
                 "written are left out\n",
                 path_.c_str(), why);
}

void TraceFile::reportCloseFailed(const char* why) {
    std::fprintf(stderr,
                 "KVTDMX32: the port trace %s could not be closed (%s); its last lines may be "
                 "lost\n",
                 path_.c_str(), why);
}

std::string traceLine(bool isRead, Port port, Byte value) {
    char line[32];
    const int n = std::snprintf(line, sizeof line, "%s 0x%03x 0x%02x\n", isRead ? "in" : "out",
                                static_cast<unsigned>(port), static_cast<unsigned>(value));
    return std::string(line, static_cast<std::size_t>(n));
}

Byte TracingPortSpace::in(Port port) {
    const Byte value = inner_.in(port);
    const std::string line = traceLine(true, port, value);
    file_.appendLine(line.data(), line.size());
    return value;
}

void TracingPortSpace::out(Port port, Byte value) {
    inner_.out(port, value);
    const std::string line = traceLine(false, port, value);
    file_.appendLine(line.data(), line.size());
}

}  // namespace kvt
