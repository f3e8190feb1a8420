// SPDX-License-Identifier: Apache-2.0
// IPv4 socket addresses and the host look-up through getaddrinfo, the same with the POSIX
// sockets and with Winsock; each system's files keep only what differs.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
// After winsock2.h, which it needs.
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#endif

#include <memory>
#include <string>

#include "kvtcard/net/address_lookup.h"
#include "kvtcard/net/udp_sender.h"

namespace kvt::net {

inline sockaddr_in socketAddress(std::uint32_t address, std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(address);
    return a;
}

inline Ipv4Endpoint endpointOf(const sockaddr_in& a) {
    return {ntohl(a.sin_addr.s_addr), ntohs(a.sin_port)};
}

// HOST's first IPv4 address by getaddrinfo; on failure the error, with resolverErrorText's
// German words for the system's code.
inline LookupResult resolveByName(const std::string& host, std::string (*resolverErrorText)(int)) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (rc != 0 || found == nullptr)
        return {std::nullopt, "Name " + host + " nicht aufgelöst: " + resolverErrorText(rc)};
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, &::freeaddrinfo);
    return {endpointOf(*reinterpret_cast<const sockaddr_in*>(found->ai_addr)).address, {}};
}

}  // namespace kvt::net
