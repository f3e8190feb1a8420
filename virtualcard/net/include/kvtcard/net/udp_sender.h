// SPDX-License-Identifier: Apache-2.0
// Where the UDP outputs hand their datagrams: one small interface, the real socket and, for
// tests, a recording one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>

namespace kvt::net {

struct LocalInterface;

// "192.168.1.20" for an address in host byte order.
std::string ipv4Text(std::uint32_t address);

struct Ipv4Endpoint {
    std::uint32_t address = 0;  // host byte order
    std::uint16_t port = 0;

    std::string toString() const;  // "127.0.0.1:5568"
    bool operator==(const Ipv4Endpoint&) const = default;
};

class UdpSender {
  public:
    virtual ~UdpSender() = default;
    // Hands one datagram to the network without waiting for it; an empty error code on success.
    virtual std::error_code sendTo(const Ipv4Endpoint& to, std::span<const std::uint8_t> data) = 0;
    // From now on datagrams leave from `via` (--interface): bound to its address, which is the
    // source of unicast and broadcast, and multicast out of it. Nothing: as the system routes.
    // An error code when the address cannot be taken (the interface went away meanwhile). A
    // socket bound to its interface when it was made (the Art-Net port) ignores it.
    virtual std::error_code sendFrom(const LocalInterface* via) {
        (void)via;
        return {};
    }
};

// An IPv4 UDP socket that may send to broadcast and multicast addresses (multicast TTL 1, the
// local network only). Throws std::system_error when no socket can be made.
std::unique_ptr<UdpSender> openUdpSender();

}  // namespace kvt::net
