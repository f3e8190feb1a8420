// SPDX-License-Identifier: Apache-2.0
// The port trace of KVTDMX32 read back as the card calls it stands for, at one base port.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "kvt/testing/port_trace_reader.h"

namespace tolva6::testing {

// "W 1008 60" (byte write), "R 1017" (byte read), "start", "stop".
using CardOps = std::vector<std::string>;

// Reads the lines the library appended to its trace file since the last call.
class CardTrace {
  public:
    explicit CardTrace(std::string path) : reader_(std::move(path)) { fresh(); }

    // Port accesses since the last call, decoded for the card at base.
    CardOps fresh(int base = 0x100) { return decode(reader_.fresh(), base); }

    // Decodes `out 0x100 0xaa` / `in 0x102 0xff` lines. Address low, address high, then data is
    // a byte write (out) or read (in) at that address; data alone uses the address latched
    // before (the probe's read); a read of base+3 is a start; a lone 0 to base+0 a stop.
    static CardOps decode(const std::string& lines, int base) {
        struct Access {
            bool read;
            int port;
            int value;
        };
        std::vector<Access> accesses;
        std::istringstream in(lines);
        std::string dir;
        std::string port;
        std::string value;
        while (in >> dir >> port >> value) {
            accesses.push_back(
                {dir == "in", std::stoi(port, nullptr, 16), std::stoi(value, nullptr, 16)});
        }
        CardOps ops;
        int latched = 0;  // the card keeps its address latch between accesses
        for (std::size_t n = 0; n < accesses.size(); ++n) {
            const Access& a = accesses[n];
            if (a.port < base || a.port > base + 3) continue;
            if (a.read && a.port == base + 3) {
                ops.push_back("start");
                continue;
            }
            const bool latch = !a.read && a.port == base && n + 2 < accesses.size() &&
                               !accesses[n + 1].read && accesses[n + 1].port == base + 1 &&
                               accesses[n + 2].port == base + 2;
            if (latch) {
                latched = a.value | (accesses[n + 1].value << 8);
                n += 2;
            } else if (!a.read && a.port == base && a.value == 0) {
                ops.push_back("stop");
                continue;
            } else if (a.port != base + 2) {
                ops.push_back("? " + std::to_string(a.port));
                continue;
            }
            const Access& data = accesses[n];
            ops.push_back(data.read
                              ? "R " + std::to_string(latched)
                              : "W " + std::to_string(latched) + " " + std::to_string(data.value));
        }
        return ops;
    }

  private:
    kvt::testing::PortTraceReader reader_;
};

}  // namespace tolva6::testing
