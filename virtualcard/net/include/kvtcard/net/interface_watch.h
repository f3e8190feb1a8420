// SPDX-License-Identifier: Apache-2.0
// The interface an output was told to use (--interface), looked at again every second on a
// thread of its own: one that is absent or down is said (by the output, whose state it is), and
// taken as soon as it comes up; each interface found is logged once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "kvtcard/net/address_lookup.h"
#include "kvtcard/net/status_cell.h"

namespace kvt::net {

class UdpSender;

// Threads: current() and problem() from any thread (the stage's at every frame: a short lock);
// the look-ups on the watch's own thread, the first one in the constructor.
class InterfaceWatch {
  public:
    // Finds the interface, or says why not (namedInterface).
    using Find = std::function<Result<LocalInterface>()>;

    // `name` opens each log line ("sACN 239.255.0.1:5568").
    InterfaceWatch(std::string spec, std::string name, LogSink log,
                   std::chrono::milliseconds interval = std::chrono::seconds(1), Find find = {});
    InterfaceWatch(const InterfaceWatch&) = delete;
    InterfaceWatch& operator=(const InterfaceWatch&) = delete;
    ~InterfaceWatch();

    const std::string& spec() const { return spec_; }
    std::optional<LocalInterface> current() const;
    std::string problem() const;  // empty while there is an interface
    // "eth1 (10.0.0.2)", or "eth1: Schnittstelle eth1 nicht vorhanden" while there is none.
    std::string text() const;

  private:
    void look();
    void run(std::stop_token stop);

    const std::string spec_;
    const std::string name_;
    const LogSink log_;
    const std::chrono::milliseconds interval_;
    const Find find_;
    mutable std::mutex mutex_;
    std::condition_variable_any wake_;
    std::optional<LocalInterface> current_;
    std::string problem_;
    bool looked_ = false;
    std::jthread thread_;  // last: starts after, and stops before, everything above
};

// Before a network output's frame: binds `sender` to the watched interface when that changed,
// and says in `status` why not while there is none or it cannot be bound (then false: no
// frame). Without a watch (no --interface) the system's choice stands and this is true.
// `sendingFrom` is what the sender is bound to; the stage's thread only.
bool readyOnWatchedInterface(const InterfaceWatch* via, UdpSender& sender, StatusCell& status,
                             std::optional<LocalInterface>& sendingFrom);

}  // namespace kvt::net
