// SPDX-License-Identifier: Apache-2.0
// Host names through getaddrinfo, local interfaces through getifaddrs.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "kvt/unique_fd.h"
#include "kvtcard/net/address_lookup.h"
#include "socket_address.h"

namespace kvt::net {
namespace {

// Answers the address questions on Linux: a host name's IPv4 address, the interface to broadcast
// on, the list of interfaces, and the source address the routing would pick for a destination.
// Nothing is kept between calls, so each answer reflects the system at that moment. The interface
// functions walk the getifaddrs list twice, because an interface's IPv4 address and its hardware
// address arrive as separate entries that share only the name. Addresses are turned from network
// to host byte order as they are read, and failures come back as empty results.
std::string resolverErrorText(int rc) {
    switch (rc) {
        case EAI_NONAME:
            return kUnknownNameText;
        case EAI_AGAIN:
            return kNoNameServerText;
        case EAI_FAIL:
            return kNameServiceFaultText;
#ifdef EAI_NODATA
        case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
        case EAI_ADDRFAMILY:
#endif
            // Both optional codes above fall through to here; the guards are needed because not
            // every C library defines them.
            return kNoIpv4AddressText;
        default:
            return ::gai_strerror(rc);
    }
}

}  // namespace

LookupResult lookUpHost(const std::string& host) {
    // An address written as numbers is returned with an empty error text and never reaches the
    // resolver.
    if (const auto address = dottedAddress(host)) return {address, {}};
    return resolveByName(host, resolverErrorText);
}

// Picks the first usable interface in the system's order, then gathers its name, addresses and
// hardware address into one record. Empty when the list cannot be read or no entry qualifies.
std::optional<LocalInterface> broadcastInterface() {
    ifaddrs* all = nullptr;
    if (::getifaddrs(&all) != 0) return std::nullopt;
    // Owns the whole list. `chosen` and the loop pointers point into it, so everything needed is
    // copied into `found` before the function returns.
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
    found.name = chosen->ifa_name;
    found.address = ntohl(reinterpret_cast<const sockaddr_in*>(chosen->ifa_addr)->sin_addr.s_addr);
    found.broadcast =
        ntohl(reinterpret_cast<const sockaddr_in*>(chosen->ifa_broadaddr)->sin_addr.s_addr);
    // An entry may come without a netmask; the field then keeps its default.
    if (chosen->ifa_netmask != nullptr)
        found.netmask =
            ntohl(reinterpret_cast<const sockaddr_in*>(chosen->ifa_netmask)->sin_addr.s_addr);
    // The hardware address sits in the AF_PACKET entry of the same name, which may come before or
    // after the IPv4 one, so the search starts again from the head.
    for (const ifaddrs* i = all; i != nullptr; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_PACKET) continue;
        if (std::strcmp(i->ifa_name, chosen->ifa_name) != 0) continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(i->ifa_addr);
        // Only a hardware address of exactly the field's size is copied; with another length the
        // field keeps its default.
        if (link->sll_halen == found.mac.size())
            std::copy(link->sll_addr, link->sll_addr + found.mac.size(), found.mac.begin());
    }
    return found;
}

// Builds the list in three passes: collect the entries, add hardware addresses, drop the redundant
// entries. Interfaces that are down are listed too, with `up` false. An unreadable list gives an
// empty vector.
std::vector<InterfaceEntry> localInterfaces() {
    std::vector<InterfaceEntry> entries;
    ifaddrs* all = nullptr;
    if (::getifaddrs(&all) != 0) return entries;
    const std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> list(all, &::freeifaddrs);
    // A null pointer reads as 0, so a missing netmask needs no check of its own.
    const auto v4 = [](const sockaddr* a) {
        return a == nullptr ? 0u : ntohl(reinterpret_cast<const sockaddr_in*>(a)->sin_addr.s_addr);
    };
    // Each interface's IPv4 addresses; an interface with none (it has an AF_PACKET entry)
    // is listed once with address 0, so that it can be told apart from one that is absent.
    for (const ifaddrs* i = all; i != nullptr; i = i->ifa_next) {
        if (i->ifa_addr == nullptr) continue;
        const int family = i->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_PACKET) continue;
        InterfaceEntry entry;
        entry.v4.name = i->ifa_name;
        entry.up = (i->ifa_flags & IFF_UP) != 0;
        if (family == AF_INET) {
            entry.v4.address = v4(i->ifa_addr);
            entry.v4.netmask = v4(i->ifa_netmask);
            entry.v4.broadcast = (i->ifa_flags & IFF_BROADCAST) != 0 && i->ifa_broadaddr != nullptr
                                     ? v4(i->ifa_broadaddr)
                                     : entry.v4.address | ~entry.v4.netmask;
        }
        entries.push_back(entry);
    }
    // Hardware addresses onto the IPv4 entries of their interface.
    for (const ifaddrs* i = all; i != nullptr; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_PACKET) continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(i->ifa_addr);
        if (link->sll_halen != 6) continue;
        // An interface with several IPv4 addresses has several entries, and each gets the same
        // hardware address. This must come before the filtering below, which copies the entries.
        for (InterfaceEntry& entry : entries)
            if (entry.v4.name == i->ifa_name)
                std::copy(link->sll_addr, link->sll_addr + 6, entry.v4.mac.begin());
    }
    // An interface with IPv4 addresses needs no entry without one.
    std::vector<InterfaceEntry> kept;
    for (const InterfaceEntry& entry : entries) {
        if (entry.v4.address == 0) {
            bool hasV4 = false;
            for (const InterfaceEntry& other : entries)
                hasV4 = hasV4 || (other.v4.name == entry.v4.name && other.v4.address != 0);
            bool listed = false;
            for (const InterfaceEntry& other : kept)
                listed = listed || (other.v4.name == entry.v4.name && other.v4.address == 0);
            if (hasV4 || listed) continue;
        }
        kept.push_back(entry);
    }
    return kept;
}

// Empty when no socket can be made or the routing has no way to the destination.
std::optional<std::uint32_t> sourceAddressFor(std::uint32_t destination) {
    // Closes the descriptor on each of the returns below.
    const UniqueFd s(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (s.get() < 0) return std::nullopt;
    // connect() on UDP sends nothing: it asks the routing for the way and the source address.
    const sockaddr_in to = socketAddress(destination, 9);
    if (::connect(s.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0)
        return std::nullopt;
    // After the connect the kernel has filled in the socket's local address, which getsockname
    // reads back.
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (::getsockname(s.get(), reinterpret_cast<sockaddr*>(&local), &size) != 0)
        return std::nullopt;
    return endpointOf(local).address;
}

}  // namespace kvt::net
