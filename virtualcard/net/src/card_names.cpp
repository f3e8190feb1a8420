// SPDX-License-Identifier: Apache-2.0
// The card's names from its base and the host name.
#include "kvtcard/net/card_names.h"

#include <cstdio>

#include "kvtcard/net/utf8_prefix.h"

namespace kvt::net {
namespace {

constexpr std::size_t kLongNameRoom = 63;

}  // namespace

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
