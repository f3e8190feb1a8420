// The one place where run options turn into DmxOutputs for the output stage.
#include "card_outputs.h"

#include <exception>

#include "kvtcard/net/net_outputs.h"

namespace kvt {

bool createOutputs(const RunOptions& options, std::vector<std::unique_ptr<DmxOutput>>& outputs,
                   std::string& error) {
    try {
        outputs = net::makeNetOutputs(options.network, {.base = options.base});
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    return true;
}

}  // namespace kvt
