// SPDX-License-Identifier: Apache-2.0
// One WSAStartup for the process, made while the program starts: the sACN source name asks for
// the host name before any socket exists.
#include "winsock_session.h"

#include <winsock2.h>

namespace kvt::net {
namespace {

class WinsockSession {
  public:
    WinsockSession() {
        WSADATA data;
        started_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~WinsockSession() {
        if (started_) ::WSACleanup();
    }
    WinsockSession(const WinsockSession&) = delete;
    WinsockSession& operator=(const WinsockSession&) = delete;

  private:
    bool started_ = false;
};

[[maybe_unused]] const bool startedWithProgram = (ensureWinsock(), true);

}  // namespace

void ensureWinsock() { static const WinsockSession session; }

std::error_code winsockError(int code) {
    switch (code) {
        case WSAENETUNREACH:
            return std::make_error_code(std::errc::network_unreachable);
        case WSAEHOSTUNREACH:
            return std::make_error_code(std::errc::host_unreachable);
        case WSAEACCES:
            return std::make_error_code(std::errc::permission_denied);
        case WSAENETDOWN:
            return std::make_error_code(std::errc::network_down);
        case WSAEWOULDBLOCK:
        case WSAENOBUFS:
            return std::make_error_code(std::errc::resource_unavailable_try_again);
        case WSAEADDRNOTAVAIL:
            return std::make_error_code(std::errc::address_not_available);
        default:
            return {code, std::system_category()};
    }
}

}  // namespace kvt::net
