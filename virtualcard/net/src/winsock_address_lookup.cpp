// Host names through Winsock's getaddrinfo, the local broadcast address through the IP helper's
// adapter list.
#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h, which they need.
#include <iphlpapi.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "kvtcard/net/address_lookup.h"
#include "winsock_session.h"

namespace kvt::net {

std::uint32_t lookUpHost(const std::string& host) {
    ensureWinsock();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (rc != 0 || found == nullptr)
        throw std::runtime_error("unknown host '" + host + "': " + ::gai_strerrorA(rc));
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, &::freeaddrinfo);
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    return ntohl(address->sin_addr.s_addr);
}

std::optional<std::uint32_t> localBroadcastAddress() {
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
    if (rc != NO_ERROR) return std::nullopt;
    for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data());
         adapter != nullptr; adapter = adapter->Next) {
        if (adapter->OperStatus != IfOperStatusUp || adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK)
            continue;
        for (const auto* unicast = adapter->FirstUnicastAddress; unicast != nullptr;
             unicast = unicast->Next) {
            const sockaddr* raw = unicast->Address.lpSockaddr;
            const unsigned prefix = unicast->OnLinkPrefixLength;
            // A /31 or /32 has no broadcast address.
            if (raw == nullptr || raw->sa_family != AF_INET || prefix == 0 || prefix > 30) continue;
            const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(raw);
            const std::uint32_t address = ntohl(ipv4->sin_addr.s_addr);
            const std::uint32_t hostBits = 0xFFFFFFFFu >> prefix;
            return address | hostBits;
        }
    }
    return std::nullopt;
}

}  // namespace kvt::net
