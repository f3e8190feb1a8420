// SPDX-License-Identifier: Apache-2.0
// Test helpers that seal a test process in a network namespace of its own and run programs.
#pragma once

#include <string>
#include <vector>

namespace kvt::net::testing {

struct CommandResult {
    int exitCode = -1;   // -1 when a signal ended it, 127 when it could not be started
    std::string output;  // stdout and stderr together
};

// Runs argv[0] (searched in PATH) and waits for it (kvt::testing::runToEnd, both outputs in one).
CommandResult runCommand(const std::vector<std::string>& argv);

// Moves this process (it must have no threads yet) into a new network namespace that holds
// only an up `lo`, a bridge without ports that carries 127.0.0.2/32 for olad's E1.31 plugin,
// and another, kvtbr0, with 10.201.0.1-3/24 (broadcast 10.201.0.255) for Art-Net and the
// multicast route.
// Nothing sent in there reaches a real network. Every program the process starts
// afterwards is in there too. Returns what went wrong, or an empty string.
std::string enterPrivateNetwork();

// Moves this thread (and every program it starts afterwards) into a mount namespace of its own
// in which `hostsFile` is /etc/hosts: names the test adds to it later resolve only in there.
// Write to the file in place (never replace it), so the mount keeps showing it.
std::string enterPrivateHostsFile(const std::string& hostsFile);

}  // namespace kvt::net::testing
