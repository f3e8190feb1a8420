// SPDX-License-Identifier: Apache-2.0
// A Winsock UDP socket as both Windows sockets of the outputs need it: owned, non-blocking, free
// to broadcast, and deaf to ICMP "port unreachable".
#pragma once

#include <winsock2.h>

#include <system_error>
#include <utility>

namespace kvt::net {

class UniqueSocket {
  public:
    UniqueSocket() = default;
    explicit UniqueSocket(SOCKET socket) : socket_(socket) {}
    UniqueSocket(UniqueSocket&& other) noexcept
        : socket_(std::exchange(other.socket_, INVALID_SOCKET)) {}
    UniqueSocket& operator=(UniqueSocket&&) = delete;
    ~UniqueSocket() {
        if (socket_ != INVALID_SOCKET) ::closesocket(socket_);
    }
    SOCKET get() const { return socket_; }

  private:
    SOCKET socket_ = INVALID_SOCKET;
};

// The last Winsock error as an exception naming `what`.
std::system_error lastSocketError(const char* what);

// A new IPv4 UDP socket, not inherited by programs kvtcard might start. Unconnected sockets, as
// on Linux: an ICMP "port unreachable" from a receiver that is not up yet must not turn into an
// error on a later send or receive, which Windows does unless told not to. Throws
// std::system_error.
UniqueSocket openUdpSocket();

}  // namespace kvt::net
