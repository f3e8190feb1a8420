// SPDX-License-Identifier: Apache-2.0
// A UDP socket that receives as well as sends: what Art-Net needs to poll and to be polled.
// One small interface, the real socket and, for tests, a recording one.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "kvtcard/net/address_lookup.h"
#include "kvtcard/net/udp_sender.h"

namespace kvt::net {

struct ReceivedDatagram {
    Ipv4Endpoint from;
    std::vector<std::uint8_t> bytes;
};

class DatagramSocket : public UdpSender {
  public:
    // The next datagram, or nothing after `timeout`.
    virtual std::optional<ReceivedDatagram> receive(std::chrono::milliseconds timeout) = 0;
};

// UDP `port` on `local`: its own address (datagrams to this machine; also where sends come
// from), its broadcast address and the limited broadcast address. Each is bound with
// SO_REUSEADDR and none to 0.0.0.0, so that another program of this machine on the same port
// (olad's Art-Net plugin binds 0.0.0.0:6454) keeps getting what is sent to its own addresses,
// and both hear broadcasts. On Windows the own address alone, which hears the broadcasts there
// too. Throws std::system_error when the own address cannot be bound.
std::unique_ptr<DatagramSocket> openDatagramSocket(const LocalInterface& local, std::uint16_t port);

}  // namespace kvt::net
