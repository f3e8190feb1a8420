// SPDX-License-Identifier: Apache-2.0
// Where `kvtcard run` makes its network outputs from its options.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "command_line.h"
#include "kvtcard/dmx_output.h"

namespace kvt {

// Every output the options (already checked by parseRunOptions) ask for, in the order given,
// each named on stderr. Targets that do not resolve or a network that is not up are no failure:
// the outputs wait for them. Returns false and sets error only when the system gives no socket.
bool createOutputs(const RunOptions& options, std::vector<std::unique_ptr<DmxOutput>>& outputs,
                   std::string& error);

}  // namespace kvt
