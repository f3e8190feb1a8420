// SPDX-License-Identifier: Apache-2.0
// unshare(CLONE_NEWNET), the `ip` calls that set the namespace up, and runCommand.
#include "private_network.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "kvt/testing/child_process.h"

namespace kvt::net::testing {

CommandResult runCommand(const std::vector<std::string>& argv) {
    const auto f = kvt::testing::runToEnd({argv[0], {argv.begin() + 1, argv.end()}, {}});
    return {f.exitCode < 0 ? -1 : f.exitCode, f.out + f.err};
}

std::string enterPrivateNetwork() {
    if (::geteuid() != 0)
        return "needs root: the test makes a network namespace of its own and runs olad as "
               "the olad user";
    if (::unshare(CLONE_NEWNET) != 0)
        return std::string("unshare(CLONE_NEWNET) failed: ") + std::strerror(errno);
    const std::vector<std::vector<std::string>> steps = {
        {"ip", "link", "set", "lo", "up"},
        {"ip", "link", "add", "olabr0", "type", "bridge"},
        {"ip", "addr", "add", "127.0.0.2/32", "dev", "olabr0"},
        {"ip", "link", "set", "olabr0", "up"},
        // A network with a broadcast address for Art-Net, on a bridge of its own so that its
        // first address (the card's) gives the bridge's broadcast address: olad asks the
        // interface for it. Then olad as a node of its own, and the test as a controller.
        {"ip", "link", "add", "kvtbr0", "type", "bridge"},
        {"ip", "addr", "add", "10.201.0.1/24", "brd", "10.201.0.255", "dev", "kvtbr0"},
        {"ip", "addr", "add", "10.201.0.2/24", "brd", "10.201.0.255", "dev", "kvtbr0"},
        {"ip", "addr", "add", "10.201.0.3/24", "brd", "10.201.0.255", "dev", "kvtbr0"},
        {"ip", "link", "set", "kvtbr0", "up"},
        // Multicast (sACN universe discovery) goes onto that bridge, which has no ports.
        {"ip", "route", "add", "239.0.0.0/8", "dev", "kvtbr0"},
    };
    for (const auto& step : steps) {
        const CommandResult r = runCommand(step);
        if (r.exitCode != 0) {
            std::string line;
            for (const auto& a : step) line += a + " ";
            return line + "failed: " + r.output;
        }
    }
    // No IPv6 chatter on the bridge either; where IPv6 is off altogether, there is none anyway.
    std::ofstream("/proc/sys/net/ipv6/conf/olabr0/disable_ipv6") << "1\n";
    std::ofstream("/proc/sys/net/ipv6/conf/kvtbr0/disable_ipv6") << "1\n";
    return {};
}

std::string enterPrivateHostsFile(const std::string& hostsFile) {
    if (::unshare(CLONE_NEWNS) != 0)
        return std::string("unshare(CLONE_NEWNS) failed: ") + std::strerror(errno);
    // Nothing mounted here may reach the machine's own mount table.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("making / private failed: ") + std::strerror(errno);
    if (::mount(hostsFile.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0)
        return std::string("bind-mounting ") + hostsFile +
               " on /etc/hosts failed: " + std::strerror(errno);
    return {};
}

}  // namespace kvt::net::testing
