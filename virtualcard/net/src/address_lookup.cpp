// Host names through getaddrinfo, the local broadcast address through getifaddrs.
#include "kvtcard/net/address_lookup.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>

#include <memory>
#include <stdexcept>

namespace kvt::net {

// Turns a host name into an IPv4 address and finds a broadcast address of this machine, both
// returned in host byte order. The two functions share no state: each takes a list from the
// system, lets a unique_ptr free it on every way out and copies one number from it first. A failed
// name lookup throws, while a missing broadcast address is an empty optional.
std::uint32_t lookUpHost(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (rc != 0 || found == nullptr)
        throw std::runtime_error("unknown host '" + host + "': " + ::gai_strerror(rc));
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, &::freeaddrinfo);
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    return ntohl(address->sin_addr.s_addr);
}

std::optional<std::uint32_t> localBroadcastAddress() {
    ifaddrs* all = nullptr;
    if (::getifaddrs(&all) != 0) return std::nullopt;
    const std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> list(all, &::freeifaddrs);
    // The first IPv4 entry that is up, not loopback and able to broadcast wins, in the system's
    // order.
    for (const ifaddrs* i = all; i != nullptr; i = i->ifa_next) {
        const unsigned flags = i->ifa_flags;
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
        if ((flags & IFF_UP) == 0 || (flags & IFF_LOOPBACK) != 0 || (flags & IFF_BROADCAST) == 0)
            continue;
        if (i->ifa_broadaddr == nullptr) continue;
        const auto* broadcast = reinterpret_cast<const sockaddr_in*>(i->ifa_broadaddr);
        return ntohl(broadcast->sin_addr.s_addr);
    }
    return std::nullopt;
}

}  // namespace kvt::net
