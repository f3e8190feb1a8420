// SPDX-License-Identifier: Apache-2.0
// Whether Qt can open a window here, asked before the card is plugged in.
#pragma once

#include <chrono>
#include <string>

namespace kvt {

// Starts Qt's platform (as the window would) in a child process, which may fail or hang without
// harm: a DISPLAY naming no server, an X socket that accepts nothing, only a WAYLAND_DISPLAY
// with no Wayland support. Returns "" when the window can open, else why it cannot. Call it
// before this process has threads.
std::string displayProblem(std::chrono::milliseconds limit);

}  // namespace kvt
