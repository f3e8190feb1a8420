// SPDX-License-Identifier: Apache-2.0
// Whether Qt can open a window here, asked before the card is plugged in.
#pragma once

#include <chrono>
#include <string>

#include "kvt/result.h"

namespace kvt {

// Starts Qt's platform (as the window would) in a child process, which may fail or hang without
// harm: a DISPLAY naming no server, an X socket that accepts nothing, only a WAYLAND_DISPLAY
// with no Wayland support. A Failure saying why the window cannot open. Call it before this
// process has threads.
Result<void> displayProblem(std::chrono::milliseconds limit);

}  // namespace kvt
