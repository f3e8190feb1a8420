// SPDX-License-Identifier: Apache-2.0
// kvtcard's help: `kvtcard --version`, and `kvtcard COMMAND --help`, which prints the command's
// lines of the usage with a line on each option they name.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kvt {

// Whether the arguments after the command ask for its help (--help or -h anywhere).
bool asksForHelp(std::span<const std::string_view> args);

// The help of one command of kUsage, or nullopt for a command it does not name.
std::optional<std::string> commandHelp(std::string_view command);

// "kvtcard 1.00\n": the project's version.
std::string versionText();

}  // namespace kvt
