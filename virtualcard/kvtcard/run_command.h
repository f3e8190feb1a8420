// SPDX-License-Identifier: Apache-2.0
// `kvtcard run`: plugs a card in and keeps it plugged in until stopped.
#pragma once

namespace kvt {

// argv[0] is the program, argv[1] "run". Returns the exit code.
int runCommand(int argc, char** argv);

}  // namespace kvt
