// Where `kvtcard run` makes its network outputs from its options.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "command_line.h"
#include "kvtcard/dmx_output.h"

namespace kvt {

// Every output the options ask for, in the order given. On failure (a target that cannot be
// used) returns false and sets error; the card is then not plugged in.
bool createOutputs(const RunOptions& options, std::vector<std::unique_ptr<DmxOutput>>& outputs,
                   std::string& error);

}  // namespace kvt
