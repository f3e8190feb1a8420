// The port trace: the way a user sees what any program does with the card.
#include "kvtdmx32/tracing_port_space.h"

#include <cstdio>

namespace kvt {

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
