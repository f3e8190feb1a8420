// SPDX-License-Identifier: Apache-2.0
// The real receiving socket on Windows: one socket on the card's own address. Windows hands a
// socket bound to an interface's address the broadcasts that arrive there as well, so there is
// no socket per broadcast address as on Linux (Windows refuses to bind those anyway).
#include "kvtcard/net/datagram_socket.h"
#include "socket_address.h"
#include "winsock_session.h"
#include "winsock_socket.h"

namespace kvt::net {
namespace {

class WinsockDatagramSocket final : public DatagramSocket {
  public:
    WinsockDatagramSocket(const LocalInterface& local, std::uint16_t port)
        : socket_(openUdpSocket()) {
        // Shared as on Linux: with SO_REUSEADDR, Windows (since Server 2003) lets the card bind
        // its own address beside another program's 0.0.0.0 on the same port, and shares one
        // address only with a socket that asked for sharing too; no one can take it over.
        // SO_EXCLUSIVEADDRUSE would add nothing to that and keep node tools from sharing.
        const BOOL on = TRUE;
        const sockaddr_in a = socketAddress(local.address, port);
        if (::setsockopt(socket_.get(), SOL_SOCKET, SO_REUSEADDR,
                         reinterpret_cast<const char*>(&on), sizeof on) != 0 ||
            ::bind(socket_.get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
            const int error = ::WSAGetLastError();
            throw std::system_error(winsockError(error),
                                    "UDP " + Ipv4Endpoint{local.address, port}.toString());
        }
    }

    std::error_code sendTo(const Ipv4Endpoint& to, std::span<const std::uint8_t> data) override {
        const sockaddr_in a = socketAddress(to.address, to.port);
        const int sent = ::sendto(socket_.get(), reinterpret_cast<const char*>(data.data()),
                                  static_cast<int>(data.size()), 0,
                                  reinterpret_cast<const sockaddr*>(&a), sizeof a);
        if (sent == SOCKET_ERROR) return winsockError(::WSAGetLastError());
        return {};
    }

    std::optional<ReceivedDatagram> receive(std::chrono::milliseconds timeout) override {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(socket_.get(), &readable);
        const auto ms = timeout.count();
        timeval wait{static_cast<long>(ms / 1000), static_cast<long>((ms % 1000) * 1000)};
        // The first argument is ignored by Winsock.
        if (::select(0, &readable, nullptr, nullptr, &wait) <= 0) return std::nullopt;
        ReceivedDatagram d;
        d.bytes.resize(1500);
        sockaddr_in from{};
        int fromSize = sizeof from;
        const int n = ::recvfrom(socket_.get(), reinterpret_cast<char*>(d.bytes.data()),
                                 static_cast<int>(d.bytes.size()), 0,
                                 reinterpret_cast<sockaddr*>(&from), &fromSize);
        // Also WSAEMSGSIZE: a datagram bigger than any Art-Net packet is none of the card's.
        if (n < 0) return std::nullopt;
        d.bytes.resize(static_cast<std::size_t>(n));
        d.from = endpointOf(from);
        return d;
    }

  private:
    UniqueSocket socket_;
};

}  // namespace

std::unique_ptr<DatagramSocket> openDatagramSocket(const LocalInterface& local,
                                                   std::uint16_t port) {
    return std::make_unique<WinsockDatagramSocket>(local, port);
}

}  // namespace kvt::net
