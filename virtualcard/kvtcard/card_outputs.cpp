// The one place where run options turn into DmxOutputs for the output stage.
#include "card_outputs.h"

namespace kvt {

bool createOutputs(const RunOptions& options, std::vector<std::unique_ptr<DmxOutput>>& outputs,
                   std::string& error) {
    (void)options;
    (void)outputs;
    (void)error;
    // No network output is built in yet: the card forms and counts its frames for the monitor.
    return true;
}

}  // namespace kvt
