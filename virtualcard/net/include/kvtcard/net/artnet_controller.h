// SPDX-License-Identifier: Apache-2.0
// The card on the Art-Net network as a controller: it answers ArtPoll (its own too, as Art-Net
// asks of controllers) with an ArtPollReply that describes it, polls every 2.5 s, and keeps the
// nodes that answered.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kvtcard/net/address_lookup.h"
#include "kvtcard/net/artnet_node_list.h"
#include "kvtcard/net/datagram_socket.h"
#include "kvtcard/net/status_cell.h"

namespace kvt::net {

struct ArtNetControllerSettings {
    std::uint16_t portAddress = 0;
    std::string shortName;
    std::string longName;
    std::uint8_t bindIndex = 1;                    // ArtPollReply's BindIndex (artnet_packet.h)
    std::chrono::milliseconds pollInterval{2500};  // Art-Net: every 2.5 to 3 s
    // Art-Net gives a node 3 s to answer a poll: one that let a poll go unanswered for that
    // long is gone.
    std::chrono::milliseconds replyWindow{3000};
    // How often to look for a network while there is none (or for a changed address).
    std::chrono::milliseconds networkCheck{1000};
};

// Threads: everything runs on the controller's own thread; broadcast() and nodes() may be called
// from any thread. `sending` tells whether the card's DMX is sent (GoodInput), from that thread.
class ArtNetController {
  public:
    using SocketFactory =
        std::function<std::unique_ptr<DatagramSocket>(const LocalInterface&, std::uint16_t)>;
    using InterfaceLookup = std::function<std::optional<LocalInterface>()>;

    ArtNetController(ArtNetControllerSettings settings, std::function<bool()> sending, LogSink log,
                     InterfaceLookup findInterface = broadcastInterface,
                     SocketFactory openSocket = openDatagramSocket);
    ArtNetController(const ArtNetController&) = delete;
    ArtNetController& operator=(const ArtNetController&) = delete;
    ~ArtNetController();

    // The broadcast address of the card's network; nothing while there is none.
    std::optional<std::uint32_t> broadcast() const;
    // The nodes that answered the last polls listing the card's port-address as an output.
    std::vector<std::uint32_t> nodes() const;

  private:
    void run(std::stop_token stop);
    void checkNetwork();
    void handle(const ReceivedDatagram& datagram);
    void reply(const Ipv4Endpoint& poller);

    const ArtNetControllerSettings settings_;
    const std::function<bool()> sending_;
    const LogSink log_;
    const InterfaceLookup findInterface_;
    const SocketFactory openSocket_;
    // Controller thread only:
    std::optional<LocalInterface> interface_;
    std::unique_ptr<DatagramSocket> socket_;
    std::string socketError_;
    std::uint16_t replies_ = 0;
    std::chrono::steady_clock::time_point nextPoll_{};
    std::chrono::steady_clock::time_point nextNetworkCheck_{};
    // Shared:
    mutable std::mutex mutex_;
    std::optional<std::uint32_t> broadcast_;
    ArtNetNodeList nodes_;
    std::jthread thread_;  // last: starts after, and stops before, everything above
};

}  // namespace kvt::net
