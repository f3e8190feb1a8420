// SPDX-License-Identifier: Apache-2.0
// The real UDP sender on Windows: one non-blocking Winsock socket, sendto() per datagram.
#include "kvtcard/net/udp_sender.h"
#include "socket_address.h"
#include "winsock_session.h"
#include "winsock_socket.h"

// After winsock2.h (from winsock_socket.h), which it needs.
#include <ws2tcpip.h>

namespace kvt::net {
namespace {

class WinsockUdpSender final : public UdpSender {
  public:
    WinsockUdpSender() : socket_(openUdpSocket()) {
        // Winsock takes the multicast TTL as a DWORD.
        const DWORD ttl = 1;
        if (::setsockopt(socket_.get(), IPPROTO_IP, IP_MULTICAST_TTL,
                         reinterpret_cast<const char*>(&ttl), sizeof ttl) != 0)
            throw lastSocketError("IP_MULTICAST_TTL");
    }

    std::error_code sendTo(const Ipv4Endpoint& to, std::span<const std::uint8_t> data) override {
        const sockaddr_in address = socketAddress(to.address, to.port);
        const int sent = ::sendto(socket_.get(), reinterpret_cast<const char*>(data.data()),
                                  static_cast<int>(data.size()), 0,
                                  reinterpret_cast<const sockaddr*>(&address), sizeof address);
        if (sent == SOCKET_ERROR) return winsockError(::WSAGetLastError());
        return {};
    }

  private:
    UniqueSocket socket_;
};

}  // namespace

std::unique_ptr<UdpSender> openUdpSender() { return std::make_unique<WinsockUdpSender>(); }

}  // namespace kvt::net
