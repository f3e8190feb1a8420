// SPDX-License-Identifier: Apache-2.0
// Runs one command in a network namespace of its own with olad receiving sACN universe 1 there
// (patched to OLA universe 1, its last frame at http://127.0.0.1:9090/get_dmx?u=1). For checks
// of programs this build cannot link with, such as kvtcard.exe under Wine. Needs root.
//   kvtcard_sealed_olad [--artnet-node] [--hosts] COMMAND ARGS...
//     --artnet-node  olad is also an Art-Net node at 10.201.0.2 that outputs port-address 2
//                    (OLA universe 2), found by ArtPoll
//     --hosts        the command sees a hosts file of its own as /etc/hosts, named in
//                    $KVT_SEALED_HOSTS: names it appends there resolve only in here
//   exit code: the command's, 125 when olad fails, 77 (skipped) when not run as root
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "olad_receiver.h"
#include "private_network.h"

extern char** environ;

namespace {
constexpr int kSkipped = 77;
}  // namespace

int main(int argc, char** argv) {
    using namespace kvt::net::testing;
    bool artnetNode = false;
    bool ownHosts = false;
    int first = 1;
    for (; first < argc && argv[first][0] == '-'; ++first) {
        if (std::strcmp(argv[first], "--artnet-node") == 0)
            artnetNode = true;
        else if (std::strcmp(argv[first], "--hosts") == 0)
            ownHosts = true;
        else
            break;
    }
    if (first >= argc) {
        std::fprintf(stderr,
                     "usage: kvtcard_sealed_olad [--artnet-node] [--hosts] COMMAND ARGS...\n");
        return 125;
    }
    if (::geteuid() != 0) {
        // CTest's SKIP_RETURN_CODE: reported as skipped, not as passed.
        std::printf("needs root: the check makes a network namespace of its own\n");
        return kSkipped;
    }
    if (const std::string error = enterPrivateNetwork(); !error.empty()) {
        std::fprintf(stderr, "cannot seal the network: %s\n", error.c_str());
        return 125;
    }
    std::string hostsFile;
    if (ownHosts) {
        char pattern[] = "/tmp/kvtcard-hosts-XXXXXX";
        const int fd = ::mkstemp(pattern);
        if (fd < 0) {
            std::perror("mkstemp");
            return 125;
        }
        ::close(fd);
        hostsFile = pattern;
        // What every machine resolves, this one's own name among it (Wine asks for it).
        char host[256] = {};
        ::gethostname(host, sizeof host - 1);
        std::ofstream(pattern) << "127.0.0.1 localhost\n127.0.0.1 " << host << "\n";
        if (const std::string error = enterPrivateHostsFile(hostsFile); !error.empty()) {
            std::fprintf(stderr, "%s\n", error.c_str());
            ::unlink(pattern);
            return 125;
        }
        ::setenv("KVT_SEALED_HOSTS", pattern, 1);
    }
    OladReceiver olad;
    const OladReceiver::Plugins plugins{
        .e131 = true, .artnet = artnetNode, .artnetIp = artnetNode ? "10.201.0.2" : nullptr};
    if (const std::string error = olad.start(plugins); !error.empty()) {
        std::fprintf(stderr, "olad: %s\n", error.c_str());
        if (!hostsFile.empty()) ::unlink(hostsFile.c_str());
        return 125;
    }
    pid_t pid = -1;
    if (::posix_spawnp(&pid, argv[first], nullptr, nullptr, argv + first, environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[first]);
        if (!hostsFile.empty()) ::unlink(hostsFile.c_str());
        return 125;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 125;
    if (code != 0) std::fprintf(stderr, "olad's log:\n%s\n", olad.log().c_str());
    if (!hostsFile.empty()) ::unlink(hostsFile.c_str());
    return code;
}
