// SPDX-License-Identifier: Apache-2.0
// The sACN component identifier of a virtual card: made once per card base and kept for the
// user, so receivers see the same source across runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "kvt/result.h"
#include "kvtcard/net/e131_packet.h"

namespace kvt::net {

// $XDG_STATE_HOME/kvtcard, else ~/.local/state/kvtcard; on Windows %LOCALAPPDATA%\kvtcard. A
// Failure saying why when the environment names no such place (this_system_*.cpp).
Result<std::filesystem::path> defaultStateDirectory();

// A random (version 4) UUID.
Cid makeRandomCid();

std::string cidText(const Cid& cid);                       // 8-4-4-4-12 lower-case hex
std::optional<Cid> parseCidText(const std::string& text);  // the same form; surrounding blanks ok

// Reads the card's CID from `directory`/cid-0xBASE, or makes one and stores it there. When the
// file can neither be read nor written, the CID holds for this run only and `warning` says so.
Cid loadOrCreateCid(const std::filesystem::path& directory, std::uint16_t cardBase,
                    std::string& warning);

}  // namespace kvt::net
