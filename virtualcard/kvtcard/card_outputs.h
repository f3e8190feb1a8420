// SPDX-License-Identifier: Apache-2.0
// Where `kvtcard run` makes its network outputs from its options.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "command_line.h"
#include "kvt/result.h"
#include "kvtcard/dmx_output.h"

namespace kvt {

// Every output the options (already checked by parseRunOptions) ask for, in the order given,
// each named on stderr. Targets that do not resolve or a network that is not up are no failure:
// the outputs wait for them. A Failure when OLA's client cannot be had or the system gives no
// socket.
Result<std::vector<std::unique_ptr<DmxOutput>>> createOutputs(const RunOptions& options);

}  // namespace kvt
