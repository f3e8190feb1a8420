// SPDX-License-Identifier: Apache-2.0
// `kvtcard run`: plugs a card in and keeps it plugged in until stopped.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kvt/result.h"
#include "kvtcard/card_state.h"
#include "kvtdmx32/port_space.h"

namespace kvt {

// The program's arguments in UTF-8, argv[0] first: argv as it is on Linux; on Windows from the
// wide command line, since main() gets them in the ANSI code page, in which a source name such as
// "Bühne" or an adapter's friendly name is not UTF-8.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// argv[0] is the program, argv[1] "run". Returns the exit code.
int runCommand(int argc, char** argv);

// Opens a local file in the user's browser: xdg-open on Linux, the shell's "open" (as `start`)
// on Windows. A Failure saying why when that cannot be started (command_line.h's OpenInBrowser).
Result<void> openInBrowser(const std::string& file);

// kvtcard without a command. On Windows, started by a double click in Explorer (a console of its
// own), it runs a card at 0x100 until its window closes, rather than flashing its usage and
// closing; elsewhere, and from a terminal, it returns nullopt and the usage is shown.
std::optional<int> runWithoutCommand(char** argv);

// How `kvtcard stop` asks the card's kvtcard to unplug it (command_line.h's RequestCardStop).
Result<void> requestCardStop(Port base, CardState& card);

}  // namespace kvt
