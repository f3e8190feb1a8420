// SPDX-License-Identifier: Apache-2.0
// A real olad as the receiver in tests: started in a fresh config folder with only the plugins
// a test needs, as the unprivileged olad user, inside the test's private network.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kvt/testing/child_process.h"

namespace kvt::net::testing {

// The OLA universes the receiver's input ports are patched to.
inline constexpr unsigned kOlaSacnUniverse = 1;    // E1.31 universe 1
inline constexpr unsigned kOlaArtNetUniverse = 2;  // Art-Net input port
inline constexpr unsigned kOlaHttpPort = 9090;

class OladReceiver {
  public:
    struct Plugins {
        bool e131 = true;
        bool artnet = true;
        // The Art-Net plugin on this address of the test network instead of loopback: a node
        // of its own that hears broadcasts, with an output port for patchArtNetOutput().
        const char* artnetIp = nullptr;
        // The E1.31 plugin on this address instead of the bridge's: it joins the multicast
        // groups there, so it hears multicast that leaves by that interface.
        const char* e131Ip = nullptr;
    };

    OladReceiver() = default;
    OladReceiver(const OladReceiver&) = delete;
    OladReceiver& operator=(const OladReceiver&) = delete;
    ~OladReceiver();  // stops olad and removes its config folder

    // Call after enterPrivateNetwork(). Returns what went wrong, or an empty string once olad
    // answers and every input port is patched.
    std::string start(Plugins plugins);
    void stop();
    pid_t pid() const { return olad_ ? olad_->pid() : -1; }

    // The last frame olad holds for `universe`, from its HTTP /get_dmx; nothing on an error.
    std::optional<std::vector<int>> dmx(unsigned universe) const;
    // Polls until channel `channel` (1..512) of `universe` is `value`; false after `timeout`.
    bool waitForChannel(unsigned universe, int channel, int value,
                        std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    // Patches the Art-Net device's output port 0 to `universe`: olad then polls the network.
    // Returns what went wrong, or an empty string.
    std::string patchArtNetOutput(unsigned universe) const;
    // olad's log, for failure messages.
    std::string log() const;

  private:
    std::unique_ptr<kvt::testing::Background> olad_;
    std::filesystem::path folder_;
};

}  // namespace kvt::net::testing
