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

// The same words as on Linux for the same causes.
std::string resolverErrorText(int rc) {
    switch (rc) {
        case WSAHOST_NOT_FOUND:
            return "unbekannter Name";
        case WSATRY_AGAIN:
            return kNoNameServerText;
        case WSANO_RECOVERY:
            return "Namensdienst meldet einen Fehler";
        case WSANO_DATA:
            return "keine IPv4-Adresse zu diesem Namen";
        default:
            return "Fehler " + std::to_string(rc);
    }
}

// The adapters with their IPv4 addresses; empty when the system cannot say.
std::vector<unsigned char> adapterList() {
    ensureWinsock();
    constexpr ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST |
                            GAA_FLAG_SKIP_DNS_SERVER | GAA_FLAG_SKIP_FRIENDLY_NAME;
    // The list's size is known only once asked; it may grow in between, so ask again.
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    ULONG rc = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < 4 && rc == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.resize(size);
        rc = ::GetAdaptersAddresses(AF_INET, flags, nullptr,
                                    reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    if (rc != NO_ERROR) buffer.clear();
    return buffer;
}

// Windows has no broadcast flag: loopback, tunnels and point-to-point links are the adapters
// without a network to broadcast on.
bool mayBroadcast(const IP_ADAPTER_ADDRESSES& adapter) {
    return adapter.OperStatus == IfOperStatusUp && adapter.IfType != IF_TYPE_SOFTWARE_LOOPBACK &&
           adapter.IfType != IF_TYPE_TUNNEL && adapter.IfType != IF_TYPE_PPP;
}

}  // namespace

LookupResult lookUpHost(const std::string& host) {
    if (const auto address = dottedAddress(host)) return {address, {}};
    ensureWinsock();
    return resolveByName(host, resolverErrorText);
}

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

}  // namespace kvt::net
