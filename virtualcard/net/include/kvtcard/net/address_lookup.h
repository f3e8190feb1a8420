// Finding the IPv4 address a network output sends to, once, when the output is set up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kvt::net {

// The IPv4 address of HOST (a dotted address or a name), in host byte order. Throws
// std::runtime_error with a message for the user when it cannot be found.
std::uint32_t lookUpHost(const std::string& host);

// The broadcast address of the first interface that is up, is not loopback and has an IPv4
// broadcast address; nothing when there is none.
std::optional<std::uint32_t> localBroadcastAddress();

}  // namespace kvt::net
