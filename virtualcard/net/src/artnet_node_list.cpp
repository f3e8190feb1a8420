// SPDX-License-Identifier: Apache-2.0
// Bookkeeping of the nodes that answered ArtPoll.
#include "kvtcard/net/artnet_node_list.h"

#include <algorithm>

namespace kvt::net {

// Keeps a table of nodes keyed by IP and bind index, so a newer reply from the same pair replaces
// its outputs and time. Nodes age out only when forget is called; nodesFor takes the table as it
// stands.
void ArtNetNodeList::heard(const ArtNetNodeReply& reply, Clock::time_point now) {
    nodes_[{reply.ip, reply.bindIndex}] = {reply.outputs, now};
}

void ArtNetNodeList::forget(Clock::time_point now, Clock::duration timeout) {
    std::erase_if(nodes_,
                  [&](const auto& entry) { return now - entry.second.lastHeard > timeout; });
}

std::vector<std::uint32_t> ArtNetNodeList::nodesFor(std::uint16_t portAddress) const {
    std::vector<std::uint32_t> found;
    for (const auto& [key, node] : nodes_) {
        if (std::find(node.outputs.begin(), node.outputs.end(), portAddress) != node.outputs.end())
            found.push_back(key.first);
    }
    // One IP can answer under several bind indexes, so the list is sorted for unique to drop the
    // repeats.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

}  // namespace kvt::net
