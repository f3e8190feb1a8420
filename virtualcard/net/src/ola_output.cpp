// SPDX-License-Identifier: Apache-2.0
// Connection handling of the OLA output: report a missing olad, reconnect when it is back.
#include "kvtcard/net/ola_output.h"

#include <utility>

namespace kvt::net {

OlaOutput::OlaOutput(OlaSettings settings, std::unique_ptr<OlaConnection> connection, LogSink log)
    : settings_(settings),
      connection_(std::move(connection)),
      status_("OLA Universum " + std::to_string(settings_.universe), std::move(log)),
      worker_({[this](const DmxFrame& f) { transmitFrame(f); },
               [this] {
                   if (status_.get().state == OutputState::Sending)
                       status_.set(OutputState::Stopped);
               }}) {
    // The worker has no work yet, so connecting here does not race with it.
    tryConnect();
}

OlaOutput::~OlaOutput() = default;

std::string OlaOutput::target() const {
    return "olad 127.0.0.1:" + std::to_string(settings_.rpcPort) + ", Universum " +
           std::to_string(settings_.universe);
}

bool OlaOutput::tryConnect() {
    connected_ = connection_->connect();
    if (!connected_) {
        nextAttempt_ = std::chrono::steady_clock::now() + settings_.retryInterval;
        status_.set(OutputState::Error, "olad läuft nicht (keine Verbindung zu 127.0.0.1:" +
                                            std::to_string(settings_.rpcPort) + ")");
    }
    return connected_;
}

void OlaOutput::transmitFrame(const DmxFrame& slots) {
    if (!connected_) {
        if (std::chrono::steady_clock::now() < nextAttempt_ || !tryConnect()) return;
    }
    if (connection_->send(settings_.universe, slots)) {
        status_.set(OutputState::Sending);
        return;
    }
    connection_->close();
    connected_ = false;
    status_.set(OutputState::Error, "Verbindung zu olad verloren");
    // olad may be back at once (a restart): the next frame tries again right away.
    nextAttempt_ = {};
}

}  // namespace kvt::net
