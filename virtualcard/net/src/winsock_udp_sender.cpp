// The real UDP sender on Windows: one non-blocking Winsock socket, sendto() per datagram.
#include <winsock2.h>
// After winsock2.h, which it needs.
#include <mswsock.h>
#include <ws2tcpip.h>

#include "kvtcard/net/udp_sender.h"
#include "winsock_session.h"

namespace kvt::net {
namespace {

class Socket {
  public:
    explicit Socket(SOCKET socket) : socket_(socket) {}
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() {
        if (socket_ != INVALID_SOCKET) ::closesocket(socket_);
    }
    SOCKET get() const { return socket_; }

  private:
    SOCKET socket_;
};

std::system_error lastError(const char* what) {
    return {::WSAGetLastError(), std::system_category(), what};
}

SOCKET openSocket() {
    ensureWinsock();
    // Not inherited by programs kvtcard might start.
    return ::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
}

class WinsockUdpSender final : public UdpSender {
  public:
    WinsockUdpSender() : socket_(openSocket()) {
        if (socket_.get() == INVALID_SOCKET) throw lastError("socket");
        u_long nonBlocking = 1;
        if (::ioctlsocket(socket_.get(), FIONBIO, &nonBlocking) != 0) throw lastError("FIONBIO");
        const BOOL on = TRUE;
        if (::setsockopt(socket_.get(), SOL_SOCKET, SO_BROADCAST,
                         reinterpret_cast<const char*>(&on), sizeof on) != 0)
            throw lastError("SO_BROADCAST");
        // Winsock takes the multicast TTL as a DWORD.
        const DWORD ttl = 1;
        if (::setsockopt(socket_.get(), IPPROTO_IP, IP_MULTICAST_TTL,
                         reinterpret_cast<const char*>(&ttl), sizeof ttl) != 0)
            throw lastError("IP_MULTICAST_TTL");
        // Unconnected on purpose, as on Linux: an ICMP "port unreachable" from a receiver that
        // is not up yet must not turn into an error on a later send, which Windows does unless
        // told not to.
        BOOL reportResets = FALSE;
        DWORD ignored = 0;
        if (::WSAIoctl(socket_.get(), SIO_UDP_CONNRESET, &reportResets, sizeof reportResets,
                       nullptr, 0, &ignored, nullptr, nullptr) != 0)
            throw lastError("SIO_UDP_CONNRESET");
    }

    std::error_code sendTo(const Ipv4Endpoint& to, std::span<const std::uint8_t> data) override {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(to.port);
        address.sin_addr.s_addr = htonl(to.address);
        const int sent = ::sendto(socket_.get(), reinterpret_cast<const char*>(data.data()),
                                  static_cast<int>(data.size()), 0,
                                  reinterpret_cast<const sockaddr*>(&address), sizeof address);
        if (sent == SOCKET_ERROR) return winsockError(::WSAGetLastError());
        return {};
    }

  private:
    Socket socket_;
};

}  // namespace

std::string Ipv4Endpoint::toString() const {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF) + ":" +
           std::to_string(port);
}

std::unique_ptr<UdpSender> openUdpSender() { return std::make_unique<WinsockUdpSender>(); }

}  // namespace kvt::net
