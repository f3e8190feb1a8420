// SPDX-License-Identifier: Apache-2.0
// IPv4 addresses as users write them and as the card names them, the same on every system.
#include <charconv>

#include "kvtcard/net/address_lookup.h"
#include "kvtcard/net/udp_sender.h"

namespace kvt::net {
namespace {

bool isHostNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

}  // namespace

std::string ipv4Text(std::uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

std::string Ipv4Endpoint::toString() const {
    return ipv4Text(address) + ":" + std::to_string(port);
}

std::optional<std::uint32_t> dottedAddress(std::string_view text) {
    std::uint32_t address = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (text.empty() || text.front() != '.') return std::nullopt;
            text.remove_prefix(1);
        }
        unsigned value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        const auto digits = static_cast<std::size_t>(end - text.data());
        if (error != std::errc() || digits == 0 || digits > 3 || value > 255) return std::nullopt;
        address = (address << 8) | value;
        text.remove_prefix(digits);
    }
    if (!text.empty()) return std::nullopt;
    return address;
}

Result<void> checkTargetHost(std::string_view flag, std::string_view value) {
    const std::string what = std::string(flag) + " '" + std::string(value) + "'";
    if (value.empty()) return fail(std::string(flag) + " wants a host");
    // Only digits and dots: meant as an address, so it must be a whole one.
    if (value.find_first_not_of("0123456789.") == std::string_view::npos) {
        const auto address = dottedAddress(value);
        if (!address) return fail(what + " is not an IPv4 address a.b.c.d");
        if (*address == 0) return fail(what + ": 0.0.0.0 names no node; give the node's address");
        if ((*address >> 28) == 0xE)
            return fail(what + " is a multicast address; a target names one node (sACN without " +
                        std::string(flag) + " sends to its universe's multicast group)");
        return {};
    }
    if (value.size() > 253) return fail(what + " is longer than a host name can be");
    // Labels of 1..63 letters, digits, '-' and '_', neither beginning nor ending with '-' (which
    // would also read as an option to the system's tools).
    std::size_t label = 0;
    char previous = '.';
    for (const char c : value) {
        if (c == '.') {
            if (label == 0 || previous == '-') return fail(what + " is not a host name");
            label = 0;
        } else if (!isHostNameChar(c) || ++label > 63 || (c == '-' && label == 1)) {
            return fail(what + " is not a host name");
        }
        previous = c;
    }
    // A trailing dot (a name meant whole, "node.") is fine; a trailing '-' is not.
    if (previous == '-') return fail(what + " is not a host name");
    return {};
}

bool isBroadcastAddress(std::uint32_t address) {
    if (address == 0xFFFFFFFFu) return true;
    const auto local = broadcastInterface();
    return local && local->broadcast == address;
}

}  // namespace kvt::net
