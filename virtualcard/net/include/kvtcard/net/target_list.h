// SPDX-License-Identifier: Apache-2.0
// The targets of one output (--sacn-to, --artnet-to given once or more), each found on its own:
// one name may resolve while another does not yet.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kvtcard/dmx_output.h"
#include "kvtcard/net/resolving_target.h"
#include "kvtcard/net/status_cell.h"

namespace kvt::net {

// A target as the user named it: an address known at once, or a host name to look up.
struct TargetSpec {
    std::optional<Ipv4Endpoint> address;
    std::string host;  // when there is no address

    static TargetSpec of(const std::string& hostOrAddress, std::uint16_t port);
};

// Threads: made and destroyed by the output's owner; current(), describe() and lookupStatus()
// from any thread. Each name has its own lookup thread and its own status for it, logged under
// "`protocol` name:port".
class TargetList {
  public:
    TargetList() = default;
    TargetList(const std::vector<TargetSpec>& specs, std::uint16_t port,
               const std::string& protocol, const LogSink& log, ResolveTiming timing);

    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    // Each target's address, nothing for a name not found yet.
    std::optional<Ipv4Endpoint> current(std::size_t i) const {
        return entries_[i].target->current();
    }
    // "10.0.0.5:5568", "node1 (10.0.0.5:5568)" or, not found yet, "node1:5568".
    std::string describe(std::size_t i) const;
    // Nothing while every target has an address; otherwise what the first one without waits
    // for (Stopped) or why it was not found (Error), named when there are several targets.
    std::optional<OutputStatus> lookupStatus() const;

  private:
    struct Entry {
        TargetSpec spec;
        std::unique_ptr<StatusCell> status;
        std::unique_ptr<ResolvingTarget> target;
    };
    std::uint16_t port_ = 0;
    std::vector<Entry> entries_;
};

}  // namespace kvt::net
