// SPDX-License-Identifier: Apache-2.0
// The card's names from its base and the host name.
#include "kvtcard/net/card_names.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <climits>
#include <cstdio>

#include "kvtcard/net/utf8_prefix.h"

namespace kvt::net {
namespace {

constexpr std::size_t kLongNameRoom = 63;

}  // namespace

std::string localHostName() {
#ifdef _WIN32
    // What gethostname gives, without Winsock and in UTF-8 rather than the ANSI code page.
    wchar_t wide[256] = {};
    DWORD size = 255;
    if (!::GetComputerNameExW(ComputerNameDnsHostname, wide, &size)) return {};
    char host[256 * 3] = {};
    if (::WideCharToMultiByte(CP_UTF8, 0, wide, -1, host, sizeof host, nullptr, nullptr) == 0)
        return {};
    return host;
#else
#ifdef HOST_NAME_MAX
    char host[HOST_NAME_MAX + 1] = {};
#else
    char host[256] = {};
#endif
    if (::gethostname(host, sizeof host - 1) != 0) return {};
    return host;
#endif
}

std::string cardShortName(std::uint16_t base) {
    char name[32];
    std::snprintf(name, sizeof name, "KVT-Karte 0x%x", static_cast<unsigned>(base));
    return name;
}

std::string cardLongName(std::uint16_t base, std::string_view host) {
    std::string name = cardShortName(base);
    if (host.empty()) return name;
    const std::size_t room = kLongNameRoom - name.size() - 3;  // " (" and ")"
    name += " (";
    name += host.substr(0, utf8Prefix(host, room));
    name += ")";
    return name;
}

}  // namespace kvt::net
