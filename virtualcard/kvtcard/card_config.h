// SPDX-License-Identifier: Apache-2.0
// A card's configuration file, BASE.conf (~/.config/kvtcard/0x100.conf, on Windows
// %APPDATA%\kvtcard\0x100.conf): lines NAME=value as systemd reads an environment file, `#` or
// `;` starting a comment line. KVTCARD_OPTIONS holds options of `kvtcard run`, split at blanks;
// quotes are taken off the whole value, and no shell reads it ($, ;, ` and globs mean nothing).
// KVTCARD_SACN_NAME holds a source name, blanks and all.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kvt/result.h"

namespace kvt {

// The options KVTCARD_OPTIONS gives (the last such line counts; none: no options), and
// --sacn-name with KVTCARD_SACN_NAME's value where they ask for sACN and name none. Other names
// are left alone, as systemd sets them for the card without meaning anything to it. A Failure
// naming the line for a line that is neither blank, a comment nor NAME=value.
Result<std::vector<std::string>> parseCardConfig(std::string_view text);

// `text` with `options` in its KVTCARD_OPTIONS line (the last, the one that counts) and
// `sourceName` in its KVTCARD_SACN_NAME line ("" takes that line out), each where it stood or
// added at the end; every other line (comments, other names, the page's password) stays as it
// was, line ends and all. What parseCardConfig reads from the result is `options`, with the name
// as it folds that in. A Failure for a text parseCardConfig refuses, for an option with a blank
// (KVTCARD_OPTIONS is split at blanks) and for a name that no quoting keeps whole.
Result<std::string> withCardOptions(std::string_view text, std::span<const std::string> options,
                                    std::string_view sourceName);

}  // namespace kvt
