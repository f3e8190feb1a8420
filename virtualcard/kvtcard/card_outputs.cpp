// SPDX-License-Identifier: Apache-2.0
// The one place where run options turn into DmxOutputs for the output stage.
#include "card_outputs.h"

#include <cstdio>
#include <system_error>

#include "kvtcard/net/net_outputs.h"

namespace kvt {

Result<std::vector<std::unique_ptr<DmxOutput>>> createOutputs(const RunOptions& options) {
    std::vector<std::unique_ptr<DmxOutput>> outputs;
    try {
        auto made = net::makeNetOutputs(options.network, {.base = options.base});
        if (!made) return made.failure();
        outputs = std::move(made).value();
    } catch (const std::system_error& e) {
        // No socket at all: the system is out of them, or forbids them to this process.
        return fail(e.what());
    }
    // Headless, this is all a user sees of where the card sends until something goes wrong. In
    // the outputs' own language, as their later lines and the monitor's table are.
    for (const auto& output : outputs)
        std::fprintf(stderr, "kvtcard: Netzausgang %s, Ziel %s\n", output->protocol().c_str(),
                     output->target().c_str());
    return outputs;
}

}  // namespace kvt
