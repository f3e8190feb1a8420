// SPDX-License-Identifier: Apache-2.0
// The options every UDP socket of the Windows card gets before it is used.
#include "winsock_socket.h"

// After winsock2.h, which they need.
#include <mswsock.h>
#include <ws2tcpip.h>

#include "winsock_session.h"

namespace kvt::net {

std::system_error lastSocketError(const char* what) {
    return {::WSAGetLastError(), std::system_category(), what};
}

UniqueSocket openUdpSocket() {
    ensureWinsock();
    UniqueSocket socket(
        ::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT));
    if (socket.get() == INVALID_SOCKET) throw lastSocketError("socket");
    u_long nonBlocking = 1;
    if (::ioctlsocket(socket.get(), FIONBIO, &nonBlocking) != 0) throw lastSocketError("FIONBIO");
    const BOOL on = TRUE;
    if (::setsockopt(socket.get(), SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on),
                     sizeof on) != 0)
        throw lastSocketError("SO_BROADCAST");
    BOOL reportResets = FALSE;
    DWORD ignored = 0;
    if (::WSAIoctl(socket.get(), SIO_UDP_CONNRESET, &reportResets, sizeof reportResets, nullptr, 0,
                   &ignored, nullptr, nullptr) != 0)
        throw lastSocketError("SIO_UDP_CONNRESET");
    return socket;
}

}  // namespace kvt::net
