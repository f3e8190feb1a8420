// SPDX-License-Identifier: Apache-2.0
// Where an output sends, found on a thread of its own: a host name that does not resolve yet
// (a node still booting, DNS not up) is asked again every second, and a found one every few
// minutes, so that a node that changed its address is found again.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "kvtcard/net/address_lookup.h"
#include "kvtcard/net/status_cell.h"
#include "kvtcard/net/udp_sender.h"

namespace kvt::net {

inline constexpr const char* kResolvingText = "Name wird aufgelöst …";

struct ResolveTiming {
    std::chrono::milliseconds retry{1000};          // while nothing is found
    std::chrono::milliseconds refresh{5 * 60'000};  // once something is
};

// Threads: current() from any thread. The lookup runs on the target's own thread only; until it
// first succeeds it sets the output's status (waiting text, then the lookup's error) and later
// only reports a changed address to the log. An error after a success keeps the old address.
class ResolvingTarget {
  public:
    // Asks once. Should give up soon after `stop` is requested: unplugging the card waits for it.
    using Lookup = std::function<LookupResult(std::stop_token stop)>;

    // A target that is known already: no thread, no lookup.
    explicit ResolvingTarget(Ipv4Endpoint fixed);
    // `what` names the target in log lines ("node1"); `waitingText` is the status until the
    // first answer.
    ResolvingTarget(std::string what, Lookup lookup, std::uint16_t port, StatusCell& status,
                    std::string waitingText, LogSink log, ResolveTiming timing = {});
    ResolvingTarget(const ResolvingTarget&) = delete;
    ResolvingTarget& operator=(const ResolvingTarget&) = delete;
    ~ResolvingTarget();  // waits for a lookup that runs

    std::optional<Ipv4Endpoint> current() const;

  private:
    void run(std::stop_token stop);

    const std::string what_;
    const Lookup lookup_;
    const std::uint16_t port_ = 0;
    StatusCell* status_ = nullptr;
    const LogSink log_;
    const ResolveTiming timing_;
    mutable std::mutex mutex_;
    std::optional<Ipv4Endpoint> current_;
    std::jthread thread_;  // last: starts after, and stops before, everything above
};

// The lookup for a host as the user named it. The system's resolver cannot be interrupted and
// may take many seconds when a name server does not answer, so it runs on a helper thread of
// its own that is left to finish alone when the target is stopped. One that has not answered
// after kSlowLookup is reported as a name server that does not answer; the next ask waits on for
// that same lookup rather than starting another. `ask` is the system's lookup unless a test
// gives its own.
inline constexpr std::chrono::milliseconds kSlowLookup{2000};
ResolvingTarget::Lookup hostLookup(
    std::string host, std::function<LookupResult(const std::string&)> ask = lookUpHost);

}  // namespace kvt::net
