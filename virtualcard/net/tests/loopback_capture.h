// SPDX-License-Identifier: Apache-2.0
// A UDP socket on 127.0.0.1 that catches what an output sends to that port.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "kvtcard/net/udp_sender.h"

namespace kvt::net::testing {

class LoopbackCapture {
  public:
    // On `address` (host byte order; 127.0.0.1 unless given), with SO_REUSEADDR so that it
    // shares the port with the card's own sockets. A multicast `address` is joined on the
    // interface with address `interface`. With a `device`, the socket is bound to it too, which
    // makes it the first choice for unicast to `address` over a socket that only names the
    // device (as Wine's Windows sockets do).
    explicit LoopbackCapture(std::uint16_t port, std::uint32_t address = INADDR_LOOPBACK,
                             std::uint32_t interface = 0, const char* device = nullptr)
        : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        const int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        if (device != nullptr)
            ::setsockopt(fd_, SOL_SOCKET, SO_BINDTODEVICE, device,
                         static_cast<socklen_t>(std::string(device).size()));
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(port);
        local.sin_addr.s_addr = htonl(address);
        bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
        if (bound_ && (address >> 28) == 0xE) {
            ip_mreq join{};
            join.imr_multiaddr.s_addr = htonl(address);
            join.imr_interface.s_addr = htonl(interface);
            bound_ = ::setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join) == 0;
        }
        const int big = 4 << 20;  // room for a few seconds of frames
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    }
    LoopbackCapture(const LoopbackCapture&) = delete;
    LoopbackCapture& operator=(const LoopbackCapture&) = delete;
    ~LoopbackCapture() {
        if (fd_ >= 0) ::close(fd_);
    }

    bool bound() const { return bound_; }

    // The next datagram, or nothing after `timeout`.
    std::optional<std::vector<std::uint8_t>> receive(
        std::chrono::milliseconds timeout = std::chrono::seconds(2)) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
        std::vector<std::uint8_t> buffer(2048);
        const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
        if (n < 0) return std::nullopt;
        buffer.resize(static_cast<std::size_t>(n));
        return buffer;
    }

    // Sends from this socket's address and port.
    void sendTo(Ipv4Endpoint to, const std::vector<std::uint8_t>& bytes) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(to.port);
        a.sin_addr.s_addr = htonl(to.address);
        ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }

    // A datagram that has already arrived, with the moment the kernel took it in (CLOCK_REALTIME):
    // the sender's timing, however late the test gets round to reading it. Nothing when none is
    // waiting.
    struct Stamped {
        std::vector<std::uint8_t> bytes;
        std::chrono::nanoseconds at;
    };
    std::optional<Stamped> receiveWaiting() {
        if (!stamping_) {
            const int on = 1;
            ::setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
            stamping_ = true;
        }
        Stamped packet{std::vector<std::uint8_t>(2048), {}};
        iovec io{packet.bytes.data(), packet.bytes.size()};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
        msghdr message{};
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(fd_, &message, MSG_DONTWAIT);
        if (n < 0) return std::nullopt;
        packet.bytes.resize(static_cast<std::size_t>(n));
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                timespec ts{};
                std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
                packet.at = std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
            }
        }
        return packet;
    }

  private:
    bool stamping_ = false;
    int fd_;
    bool bound_ = false;
};

}  // namespace kvt::net::testing
