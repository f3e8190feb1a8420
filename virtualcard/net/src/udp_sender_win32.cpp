// SPDX-License-Identifier: Apache-2.0
// The real UDP sender on Windows: one non-blocking Winsock socket, sendto() per datagram.
#include <optional>
#include <system_error>
#include <utility>

#include "kvtcard/net/address_lookup.h"
#include "kvtcard/net/udp_sender.h"
#include "socket_address.h"
#include "winsock_session.h"
#include "winsock_socket.h"

// After winsock2.h (from winsock_socket.h), which it needs.
#include <ws2tcpip.h>

namespace kvt::net {
namespace {

// Non-blocking, free to broadcast, multicast to the local network only (TTL 1).
UniqueSocket openSenderSocket() {
    UniqueSocket s = openUdpSocket();
    // Winsock takes the multicast TTL as a DWORD.
    const DWORD ttl = 1;
    if (::setsockopt(s.get(), IPPROTO_IP, IP_MULTICAST_TTL, reinterpret_cast<const char*>(&ttl),
                     sizeof ttl) != 0)
        throw lastSocketError("IP_MULTICAST_TTL");
    return s;
}

class WinsockUdpSender final : public UdpSender {
  public:
    WinsockUdpSender() { socket_.emplace(openSenderSocket()); }

    std::error_code sendTo(const Ipv4Endpoint& to, std::span<const std::uint8_t> data) override {
        const sockaddr_in address = socketAddress(to.address, to.port);
        const int sent = ::sendto(socket_->get(), reinterpret_cast<const char*>(data.data()),
                                  static_cast<int>(data.size()), 0,
                                  reinterpret_cast<const sockaddr*>(&address), sizeof address);
        if (sent == SOCKET_ERROR) return winsockError(::WSAGetLastError());
        return {};
    }

    std::error_code sendFrom(const LocalInterface* via) override {
        // A fresh socket: a bound one cannot be unbound or bound again.
        std::optional<UniqueSocket> s;
        try {
            s.emplace(openSenderSocket());
        } catch (const std::system_error& e) {
            return e.code();
        }
        if (via != nullptr) {
            const sockaddr_in local = socketAddress(via->address, 0);
            if (::bind(s->get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
                return winsockError(::WSAGetLastError());
            // Winsock takes the interface's address as an IN_ADDR (a DWORD in network order).
            in_addr out{};
            out.s_addr = htonl(via->address);
            if (::setsockopt(s->get(), IPPROTO_IP, IP_MULTICAST_IF,
                             reinterpret_cast<const char*>(&out), sizeof out) != 0)
                return winsockError(::WSAGetLastError());
        }
        socket_.reset();
        socket_.emplace(std::move(*s));
        return {};
    }

  private:
    std::optional<UniqueSocket> socket_;
};

}  // namespace

std::unique_ptr<UdpSender> openUdpSender() { return std::make_unique<WinsockUdpSender>(); }

}  // namespace kvt::net
