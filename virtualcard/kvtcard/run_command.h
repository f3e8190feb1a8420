// SPDX-License-Identifier: Apache-2.0
// `kvtcard run`: plugs a card in and keeps it plugged in until stopped.
#pragma once

#include <string>

namespace kvt {

// argv[0] is the program, argv[1] "run". Returns the exit code.
int runCommand(int argc, char** argv);

// Opens a local file in the user's browser: xdg-open on Linux, the shell's "open" (as `start`)
// on Windows. False and why when that cannot be started.
bool openInBrowser(const std::string& file, std::string& error);

}  // namespace kvt
