// SPDX-License-Identifier: Apache-2.0
// How the card names itself to receivers and node tools: sACN source name, Art-Net names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kvt::net {

// This machine's host name (up to 64 bytes); empty when it has none (this_system_*.cpp).
std::string localHostName();

// "KVT-Karte 0x100" (fits Art-Net's 18-byte short name).
std::string cardShortName(std::uint16_t base);

// "KVT-Karte 0x100 (host)" in at most 63 bytes, the room of a NUL-terminated 64-byte field:
// a long host name is cut at a UTF-8 boundary so that the ")" stays.
std::string cardLongName(std::uint16_t base, std::string_view host);

}  // namespace kvt::net
