// Runs one command in a network namespace of its own with olad receiving sACN universe 1 there
// (patched to OLA universe 1, its last frame at http://127.0.0.1:9090/get_dmx?u=1). For checks
// of programs this build cannot link with, such as kvtcard.exe under Wine. Needs root.
//   kvtcard_sealed_olad COMMAND ARGS...   exit code: the command's, 125 when olad fails, 77
//   (skipped) when not run as root
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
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
    if (argc < 2) {
        std::fprintf(stderr, "usage: kvtcard_sealed_olad COMMAND ARGS...\n");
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
    OladReceiver olad;
    if (const std::string error = olad.start({.e131 = true, .artnet = false}); !error.empty()) {
        std::fprintf(stderr, "olad: %s\n", error.c_str());
        return 125;
    }
    pid_t pid = -1;
    if (::posix_spawnp(&pid, argv[1], nullptr, nullptr, argv + 1, environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[1]);
        return 125;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 125;
    if (code != 0) std::fprintf(stderr, "olad's log:\n%s\n", olad.log().c_str());
    return code;
}
