// SPDX-License-Identifier: Apache-2.0
// Host names through Winsock's getaddrinfo, local interfaces through the IP helper's adapter
// list.
#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h, which they need.
#include <iphlpapi.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "kvtcard/net/address_lookup.h"
#include "socket_address.h"
#include "winsock_session.h"

namespace kvt::net {
namespace {

// Answers the same address questions on Windows: name lookup, the interface to broadcast on, the
// list of interfaces and the source address for a destination. The interface functions both read
// one snapshot of the adapter list, held in a byte buffer whose linked records point into that
// buffer, so it has to outlive the walk. An adapter's up state, name and hardware address stand in
// one record, with its IPv4 addresses chained below it. Netmask and broadcast address are computed
// from the prefix length. Failures give empty results.
std::string resolverErrorText(int rc) {
    switch (rc) {
        // On Windows the EAI_ codes of getaddrinfo are defined as these Winsock error values.
        case WSAHOST_NOT_FOUND:
            return kUnknownNameText;
        case WSATRY_AGAIN:
            return kNoNameServerText;
        case WSANO_RECOVERY:
            return kNameServiceFaultText;
        case WSANO_DATA:
            return kNoIpv4AddressText;
        default:
            return "Fehler " + std::to_string(rc);
    }
}

// The adapters with their IPv4 addresses; empty when the system cannot say.
std::vector<unsigned char> adapterList() {
    ensureWinsock();
    constexpr ULONG flags =
        GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    // The list's size is known only once asked; it may grow in between, so ask again.
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    ULONG rc = ERROR_BUFFER_OVERFLOW;
    // A call that finds the buffer too small writes the needed size into `size`, and the next
    // round resizes to it. If 16384 bytes are too few and 20000 are needed, the second attempt
    // offers 20000. After four attempts it gives up.
    for (int attempt = 0; attempt < 4 && rc == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.resize(size);
        rc = ::GetAdaptersAddresses(AF_INET, flags, nullptr,
                                    reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    // On failure the bytes are no valid list, so the buffer is emptied; callers test for that
    // before they read a record from it.
    if (rc != NO_ERROR) buffer.clear();
    return buffer;
}

// Windows has no broadcast flag: loopback, tunnels and point-to-point links are the adapters
// without a network to broadcast on.
bool mayBroadcast(const IP_ADAPTER_ADDRESSES& adapter) {
    // An adapter that is not up is ruled out here as well.
    return adapter.OperStatus == IfOperStatusUp && adapter.IfType != IF_TYPE_SOFTWARE_LOOPBACK &&
           adapter.IfType != IF_TYPE_TUNNEL && adapter.IfType != IF_TYPE_PPP;
}

// The adapter's friendly name ("Ethernet 2") in UTF-8.
std::string friendlyName(const IP_ADAPTER_ADDRESSES& adapter) {
    if (adapter.FriendlyName == nullptr) return {};
    // One UTF-16 unit takes at most three bytes in UTF-8. A name that does not fit makes the
    // conversion return 0 and yields an empty string.
    char name[256 * 3] = {};
    if (::WideCharToMultiByte(CP_UTF8, 0, adapter.FriendlyName, -1, name, sizeof name, nullptr,
                              nullptr) == 0)
        return {};
    return name;
}

}  // namespace

LookupResult lookUpHost(const std::string& host) {
    // A dotted address is answered without the resolver; only a real name needs Winsock started
    // for the lookup.
    if (const auto address = dottedAddress(host)) return {address, {}};
    ensureWinsock();
    return resolveByName(host, resolverErrorText);
}

// Returns the first IPv4 address with a usable prefix on an adapter that may broadcast, in the
// system's order.
std::optional<LocalInterface> broadcastInterface() {
    const std::vector<unsigned char> buffer = adapterList();
    if (buffer.empty()) return std::nullopt;
    for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data());
         adapter != nullptr; adapter = adapter->Next) {
        if (!mayBroadcast(*adapter)) continue;
        for (const auto* unicast = adapter->FirstUnicastAddress; unicast != nullptr;
             unicast = unicast->Next) {
            const sockaddr* raw = unicast->Address.lpSockaddr;
            const unsigned prefix = unicast->OnLinkPrefixLength;
            // A /31 or /32 has no broadcast address; a loopback address on another adapter is
            // no network either.
            if (raw == nullptr || raw->sa_family != AF_INET || prefix == 0 || prefix > 30) continue;
            const std::uint32_t address =
                ntohl(reinterpret_cast<const sockaddr_in*>(raw)->sin_addr.s_addr);
            if ((address >> 24) == 127) continue;
            LocalInterface found;
            found.name = friendlyName(*adapter);
            found.address = address;
            found.netmask = 0xFFFFFFFFu << (32 - prefix);
            found.broadcast = address | ~found.netmask;
            if (adapter->PhysicalAddressLength == found.mac.size())
                std::copy(adapter->PhysicalAddress, adapter->PhysicalAddress + found.mac.size(),
                          found.mac.begin());
            return found;
        }
    }
    return std::nullopt;
}

std::vector<InterfaceEntry> localInterfaces() {
    std::vector<InterfaceEntry> entries;
    const std::vector<unsigned char> buffer = adapterList();
    // The emptiness test comes first in the condition, so no record is read when the list could
    // not be had.
    for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data());
         !buffer.empty() && adapter != nullptr; adapter = adapter->Next) {
        InterfaceEntry entry;
        entry.v4.name = friendlyName(*adapter);
        entry.up = adapter->OperStatus == IfOperStatusUp;
        if (adapter->PhysicalAddressLength == entry.v4.mac.size())
            std::copy(adapter->PhysicalAddress, adapter->PhysicalAddress + entry.v4.mac.size(),
                      entry.v4.mac.begin());
        // Records whether the adapter produced an entry with an address.
        bool any = false;
        for (const auto* unicast = adapter->FirstUnicastAddress; unicast != nullptr;
             unicast = unicast->Next) {
            const sockaddr* raw = unicast->Address.lpSockaddr;
            if (raw == nullptr || raw->sa_family != AF_INET) continue;
            // Name, state and hardware address are shared by all addresses of the adapter, so each
            // address starts from a copy of `entry`.
            InterfaceEntry withAddress = entry;
            const unsigned prefix = unicast->OnLinkPrefixLength;
            withAddress.v4.address =
                ntohl(reinterpret_cast<const sockaddr_in*>(raw)->sin_addr.s_addr);
            // Prefix 0 is handled apart because shifting a 32-bit value by 32 is undefined. Prefix
            // 32 shifts by 0, which gives a netmask of all ones and a broadcast address equal to
            // the address itself.
            withAddress.v4.netmask = prefix == 0 ? 0 : 0xFFFFFFFFu << (32 - prefix);
            withAddress.v4.broadcast = withAddress.v4.address | ~withAddress.v4.netmask;
            entries.push_back(withAddress);
            any = true;
        }
        // An adapter without IPv4 is still listed once, so that it can be told apart from one that
        // is absent.
        if (!any) entries.push_back(entry);
    }
    return entries;
}

std::optional<std::uint32_t> sourceAddressFor(std::uint32_t destination) {
    ensureWinsock();
    const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (s == INVALID_SOCKET) return std::nullopt;
    // connect() on UDP sends nothing: it asks the routing for the way and the source address.
    const sockaddr_in to = socketAddress(destination, 9);
    // Stays empty unless both calls below succeed. There is one way out from here, so the socket
    // is closed on success and failure alike.
    std::optional<std::uint32_t> source;
    sockaddr_in local{};
    int size = sizeof local;
    // The order matters: the local address is chosen by connect, so getsockname is asked only once
    // that has succeeded.
    if (::connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&local), &size) == 0)
        source = endpointOf(local).address;
    ::closesocket(s);
    return source;
}

}  // namespace kvt::net
