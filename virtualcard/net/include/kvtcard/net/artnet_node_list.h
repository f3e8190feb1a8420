// SPDX-License-Identifier: Apache-2.0
// The Art-Net nodes a controller has heard of, and which of them output a port-address.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "kvtcard/net/artnet_packet.h"

namespace kvt::net {

class ArtNetNodeList {
  public:
    using Clock = std::chrono::steady_clock;

    // A node (one bound device of it) answered a poll.
    void heard(const ArtNetNodeReply& reply, Clock::time_point now);
    // Drops the nodes not heard from within `timeout` before `now`.
    void forget(Clock::time_point now, Clock::duration timeout);
    // The IP addresses of the nodes that output `portAddress`, each once, in ascending order.
    std::vector<std::uint32_t> nodesFor(std::uint16_t portAddress) const;

  private:
    struct Node {
        std::vector<std::uint16_t> outputs;
        Clock::time_point lastHeard;
    };
    std::map<std::pair<std::uint32_t, std::uint8_t>, Node> nodes_;  // by IP and bind index
};

}  // namespace kvt::net
