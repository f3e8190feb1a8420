// SPDX-License-Identifier: Apache-2.0
// The platform's half of the page's files: where a card's files for its user lie and how they
// are kept from other users. One contract; private_files_linux.cpp and private_files_win32.cpp
// implement it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "kvt/result.h"
#include "kvtdmx32/port_space.h"

namespace kvt::web {

// The path of a private file of the card at base, `kind` saying which ("web": the page's
// ticket). Linux: "<name>.<kind>" beside the card's name in the card directory, which is made
// when `createDirectory`. Windows: %LOCALAPPDATA%\kvtcard\<kind>-<name>, the folder made. A
// Failure when there is no such place (a KVTCARD_BUS that is no tame name, no such folder).
Result<std::string> cardPrivateFilePath(Port base, std::string_view kind, bool createDirectory);

// The card's configuration file: $XDG_CONFIG_HOME/kvtcard/0x100.conf (else
// ~/.config/kvtcard/0x100.conf), on Windows %APPDATA%\kvtcard\0x100.conf (roaming, as a user's
// settings are there; the card at logon reads its outputs from it). A Failure saying why when the
// environment names no such place.
Result<std::filesystem::path> configFilePath(Port base);

// Makes `folder` when missing, for files of the user's alone. Linux: mode 0700, and one of the
// user's that is open to others is made private, not refused (another's, or a link, is refused
// by writePrivateFile). Windows: under the user's own folders, whose access list it inherits.
Result<void> makePrivateFolder(const std::filesystem::path& folder);

// Whether `path` may be trusted with this user's secret: on Linux a regular file of this user's
// that nobody else may read (a link is not followed); on Windows every file in the user's own
// folders (%LOCALAPPDATA%, %APPDATA%), whose access list it inherits. A Failure ("PATH: why") when
// it cannot be looked at.
Result<bool> isPrivateFile(const std::string& path);

// Whether other users may read the file (its access rights say so; Windows: never, as above).
bool othersMayRead(const std::filesystem::path& path);

}  // namespace kvt::web
