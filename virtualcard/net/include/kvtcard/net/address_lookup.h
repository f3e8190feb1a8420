// SPDX-License-Identifier: Apache-2.0
// Finding the IPv4 addresses the network outputs send to: targets as the user names them, and
// the local interface whose broadcast address Art-Net uses.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kvt::net {

// A dotted IPv4 address "a.b.c.d" (exactly four decimal parts), in host byte order.
std::optional<std::uint32_t> dottedAddress(std::string_view text);

// Whether `value` can name a target at all: a dotted address other than 0.0.0.0, or a host name
// of letters, digits, '-', '_' and dots (labels of 1..63 that neither begin nor end with '-',
// 253 in all). A multicast address is no target either: a target is one node. Throws
// std::invalid_argument with a message for the user otherwise. Whether the name resolves is a
// question for later: a node may still be booting.
void checkTargetHost(std::string_view flag, std::string_view value);

// Why a name was not found when its name server gave no answer (in time).
inline constexpr const char* kNoNameServerText = "Namensserver antwortet nicht";

struct LookupResult {
    std::optional<std::uint32_t> address;  // host byte order
    std::string error;                     // German, for the output's state, when not found
};

// The IPv4 address of HOST (a dotted address or a name). May block for as long as the system's
// resolver takes: call it from an output's own thread, never from the output stage's.
LookupResult lookUpHost(const std::string& host);

struct LocalInterface {
    std::uint32_t address = 0;    // host byte order
    std::uint32_t broadcast = 0;  // host byte order
    std::array<std::uint8_t, 6> mac{};
    std::uint32_t netmask = 0xFFFFFF00;  // host byte order
    bool operator==(const LocalInterface&) const = default;
};

// The first interface that is up, is not loopback and has an IPv4 broadcast address, with its
// hardware address (zero when it has none); nothing when there is none.
std::optional<LocalInterface> broadcastInterface();

// Whether `address` is a broadcast address: the limited one or a local interface's.
bool isBroadcastAddress(std::uint32_t address);

}  // namespace kvt::net
