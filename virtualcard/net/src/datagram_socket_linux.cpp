// SPDX-License-Identifier: Apache-2.0
// The real receiving socket: one bound socket per address, poll() over all of them.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "kvt/unique_fd.h"
#include "kvtcard/net/datagram_socket.h"
#include "socket_address.h"

namespace kvt::net {
namespace {

// A socket on address:port, or the errno that stopped it.
UniqueFd bindTo(std::uint32_t address, std::uint16_t port, int& error) {
    // Non-blocking, so that receive() cannot hang if a datagram announced by poll() is gone when
    // it is read.
    UniqueFd s(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    error = 0;
    const int on = 1;
    const sockaddr_in a = socketAddress(address, port);
    // The chain stops at the first call that fails, so errno belongs to that call. SO_REUSEADDR
    // only helps if set before bind; SO_BROADCAST is required for sending to a broadcast address.
    if (s.get() < 0 || ::setsockopt(s.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::setsockopt(s.get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
        ::bind(s.get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        // Copied before the return, because closing s may change errno.
        error = errno;
        return {};
    }
    return s;
}

// Holds a socket on the interface's own address and up to two on broadcast addresses, since on
// Linux a socket bound to a unicast address does not receive broadcasts. Everything is sent from
// the own address; receive() waits on all sockets and hands out one datagram per call.
class PosixDatagramSocket final : public DatagramSocket {
  public:
    PosixDatagramSocket(const LocalInterface& local, std::uint16_t port) {
        int error = 0;
        // Has to be the first entry, because sendTo uses sockets_[0].
        sockets_.push_back(bindTo(local.address, port, error));
        if (error != 0)
            throw std::system_error(error, std::generic_category(),
                                    "UDP " + Ipv4Endpoint{local.address, port}.toString());
        // Broadcasts are best effort: without them the card still hears unicast.
        for (const std::uint32_t broadcast : {local.broadcast, 0xFFFFFFFFu}) {
            // bindTo resets error on each call, so a failure on one broadcast address does not
            // affect the other.
            UniqueFd s = bindTo(broadcast, port, error);
            if (error == 0) sockets_.push_back(std::move(s));
        }
    }

    std::error_code sendTo(const Ipv4Endpoint& to, std::span<const std::uint8_t> data) override {
        const sockaddr_in a = socketAddress(to.address, to.port);
        const ssize_t sent = ::sendto(sockets_[0].get(), data.data(), data.size(), MSG_NOSIGNAL,
                                      reinterpret_cast<const sockaddr*>(&a), sizeof a);
        if (sent < 0) return {errno, std::generic_category()};
        return {};
    }

    std::optional<ReceivedDatagram> receive(std::chrono::milliseconds timeout) override {
        std::vector<pollfd> fds;
        for (const UniqueFd& s : sockets_) fds.push_back({s.get(), POLLIN, 0});
        // A timeout (0) and a failure such as EINTR (-1) both count as nothing received. A
        // negative timeout would wait without limit.
        if (::poll(fds.data(), fds.size(), static_cast<int>(timeout.count())) <= 0)
            return std::nullopt;
        for (const pollfd& p : fds) {
            // The first readable socket in the order of sockets_ is served. Datagrams on the
            // others stay queued and make the next poll() return at once.
            if ((p.revents & POLLIN) == 0) continue;
            ReceivedDatagram d;
            // recvfrom silently cuts off what does not fit; the resize below trims the buffer to
            // the bytes that came, which may be none.
            d.bytes.resize(1500);
            sockaddr_in from{};
            socklen_t fromSize = sizeof from;
            const ssize_t n = ::recvfrom(p.fd, d.bytes.data(), d.bytes.size(), 0,
                                         reinterpret_cast<sockaddr*>(&from), &fromSize);
            if (n < 0) continue;
            d.bytes.resize(static_cast<std::size_t>(n));
            d.from = endpointOf(from);
            return d;
        }
        return std::nullopt;
    }

  private:
    std::vector<UniqueFd> sockets_;  // [0] is the own address
};

}  // namespace

// Throws std::system_error if the own address cannot be bound; missing broadcast sockets are not
// reported.
std::unique_ptr<DatagramSocket> openDatagramSocket(const LocalInterface& local,
                                                   std::uint16_t port) {
    return std::make_unique<PosixDatagramSocket>(local, port);
}

}  // namespace kvt::net
