// SPDX-License-Identifier: Apache-2.0
// Host names through getaddrinfo, local interfaces through getifaddrs.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "kvtcard/net/address_lookup.h"
#include "socket_address.h"

namespace kvt::net {
namespace {

// Turns host names into IPv4 addresses and picks a local interface to broadcast on. lookUpHost
// answers a dotted address without the name service and otherwise hands resolverErrorText to
// resolveByName for wording failures. broadcastInterface walks the interface list twice, first
// over IPv4 entries to choose, then over link-layer entries for the MAC. Its addresses are turned
// into host byte order, as the shifts and comparisons need.
std::string resolverErrorText(int rc) {
    switch (rc) {
        case EAI_NONAME:
            return "unbekannter Name";
        case EAI_AGAIN:
            return kNoNameServerText;
        case EAI_FAIL:
            return "Namensdienst meldet einen Fehler";
#ifdef EAI_NODATA
        case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
        case EAI_ADDRFAMILY:
#endif
            return "keine IPv4-Adresse zu diesem Namen";
        default:
            return ::gai_strerror(rc);
    }
}

}  // namespace

LookupResult lookUpHost(const std::string& host) {
    if (const auto address = dottedAddress(host)) return {address, {}};
    return resolveByName(host, resolverErrorText);
}

std::optional<LocalInterface> broadcastInterface() {
    ifaddrs* all = nullptr;
    if (::getifaddrs(&all) != 0) return std::nullopt;
    // Frees the list on every return below. chosen points into it, so the results are copied into
    // found before the function ends.
    const std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> list(all, &::freeifaddrs);
    const ifaddrs* chosen = nullptr;
    for (const ifaddrs* i = all; i != nullptr && chosen == nullptr; i = i->ifa_next) {
        const unsigned flags = i->ifa_flags;
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
        if ((flags & IFF_UP) == 0 || (flags & IFF_LOOPBACK) != 0 || (flags & IFF_BROADCAST) == 0)
            continue;
        if (i->ifa_broadaddr == nullptr) continue;
        // A single address (a /32 has "broadcast" = itself) or a loopback address on another
        // interface is no network to broadcast on.
        const auto address =
            ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
        const auto broadcast =
            ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_broadaddr)->sin_addr.s_addr);
        if (broadcast == 0 || broadcast == address || (address >> 24) == 127) continue;
        chosen = i;
    }
    if (chosen == nullptr) return std::nullopt;
    LocalInterface found;
    found.address = ntohl(reinterpret_cast<const sockaddr_in*>(chosen->ifa_addr)->sin_addr.s_addr);
    found.broadcast =
        ntohl(reinterpret_cast<const sockaddr_in*>(chosen->ifa_broadaddr)->sin_addr.s_addr);
    if (chosen->ifa_netmask != nullptr)
        found.netmask =
            ntohl(reinterpret_cast<const sockaddr_in*>(chosen->ifa_netmask)->sin_addr.s_addr);
    // getifaddrs reports the hardware address in a separate AF_PACKET entry, joined here by
    // interface name. The length check keeps the copy within mac; if no entry fits, mac keeps its
    // initial value and the interface is still returned.
    for (const ifaddrs* i = all; i != nullptr; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_PACKET) continue;
        if (std::strcmp(i->ifa_name, chosen->ifa_name) != 0) continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(i->ifa_addr);
        if (link->sll_halen == found.mac.size())
            std::copy(link->sll_addr, link->sll_addr + found.mac.size(), found.mac.begin());
    }
    return found;
}

}  // namespace kvt::net
