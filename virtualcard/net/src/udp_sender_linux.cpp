// SPDX-License-Identifier: Apache-2.0
// The real UDP sender: one non-blocking socket, sendto() per datagram.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <utility>

#include "kvt/unique_fd.h"
#include "kvtcard/net/address_lookup.h"
#include "kvtcard/net/udp_sender.h"
#include "socket_address.h"

namespace kvt::net {
namespace {

std::system_error lastError(const char* what) { return {errno, std::generic_category(), what}; }

// Non-blocking, free to broadcast, multicast to the local network only (TTL 1).
UniqueFd openSocket() {
    UniqueFd s(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (s.get() < 0) throw lastError("socket");
    const int on = 1;
    if (::setsockopt(s.get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
        throw lastError("SO_BROADCAST");
    const unsigned char ttl = 1;
    if (::setsockopt(s.get(), IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) != 0)
        throw lastError("IP_MULTICAST_TTL");
    return s;
}

class PosixUdpSender final : public UdpSender {
  public:
    PosixUdpSender() : socket_(openSocket()) {}

    std::error_code sendTo(const Ipv4Endpoint& to, std::span<const std::uint8_t> data) override {
        const sockaddr_in address = socketAddress(to.address, to.port);
        // Unconnected on purpose: an ICMP "port unreachable" from a receiver that is not up yet
        // must not turn into an error on the next send.
        const ssize_t sent = ::sendto(socket_.get(), data.data(), data.size(), MSG_NOSIGNAL,
                                      reinterpret_cast<const sockaddr*>(&address), sizeof address);
        if (sent < 0) return {errno, std::generic_category()};
        return {};
    }

    std::error_code sendFrom(const LocalInterface* via) override {
        // A fresh socket: a bound one cannot be unbound or bound again.
        UniqueFd s;
        try {
            s = openSocket();
        } catch (const std::system_error& e) {
            return e.code();
        }
        if (via != nullptr) {
            const sockaddr_in local = socketAddress(via->address, 0);
            if (::bind(s.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
                return {errno, std::generic_category()};
            in_addr out{};
            out.s_addr = htonl(via->address);
            if (::setsockopt(s.get(), IPPROTO_IP, IP_MULTICAST_IF, &out, sizeof out) != 0)
                return {errno, std::generic_category()};
        }
        socket_ = std::move(s);
        return {};
    }

  private:
    UniqueFd socket_;
};

}  // namespace

std::unique_ptr<UdpSender> openUdpSender() { return std::make_unique<PosixUdpSender>(); }

}  // namespace kvt::net
