// SPDX-License-Identifier: Apache-2.0
// Several targets of one output, each with its own lookup.
#include "kvtcard/net/target_list.h"

#include "kvtcard/net/address_lookup.h"

namespace kvt::net {

// Splits a configured target into a fixed address or a host name, never both, and the list
// branches on which one is set. Fixed addresses get a target without a status, host names one with
// a lookup and a status cell of its own. Entries keep the order of the specs, so an index names
// the same target throughout.
TargetSpec TargetSpec::of(const std::string& hostOrAddress, std::uint16_t port) {
    if (const auto address = dottedAddress(hostOrAddress))
        return {Ipv4Endpoint{*address, port}, {}};
    return {std::nullopt, hostOrAddress};
}

TargetList::TargetList(const std::vector<TargetSpec>& specs, std::uint16_t port,
                       const std::string& protocol, const LogSink& log, ResolveTiming timing)
    : port_(port) {
    entries_.reserve(specs.size());
    for (const TargetSpec& spec : specs) {
        Entry entry{spec, nullptr, nullptr};
        if (spec.address) {
            entry.target = std::make_unique<ResolvingTarget>(*spec.address);
        } else {
            // On the heap, so the reference passed to the target below stays valid when the entry
            // moves into the vector.
            entry.status = std::make_unique<StatusCell>(
                protocol + " " + spec.host + ":" + std::to_string(port), log);
            entry.target = std::make_unique<ResolvingTarget>(
                spec.host, hostLookup(spec.host), port, *entry.status, kResolvingText, log, timing);
        }
        entries_.push_back(std::move(entry));
    }
}

std::string TargetList::describe(std::size_t i) const {
    const Entry& entry = entries_[i];
    const auto to = entry.target->current();
    if (entry.spec.address) return to->toString();
    // Until an address is found, host "node" with port 5568 reads "node:5568".
    if (to) return entry.spec.host + " (" + to->toString() + ")";
    return entry.spec.host + ":" + std::to_string(port_);
}

std::optional<OutputStatus> TargetList::lookupStatus() const {
    for (const Entry& entry : entries_) {
        // Fixed addresses have no cell, and a host with an address has nothing to report; the
        // first one left, in list order, speaks for the list.
        if (!entry.status || entry.target->current()) continue;
        OutputStatus status = entry.status->get();
        // A lookup's error names its host already; the waiting text does not.
        if (entries_.size() > 1 && status.state != OutputState::Error && !status.detail.empty())
            status.detail = entry.spec.host + ": " + status.detail;
        return status;
    }
    return std::nullopt;
}

}  // namespace kvt::net
