// SPDX-License-Identifier: Apache-2.0
// OLA's StreamingClient behind the OlaConnection interface.
#include <ola/DmxBuffer.h>
#include <ola/client/StreamingClient.h>

#include <csignal>

#include "kvtcard/net/ola_connection.h"

namespace kvt::net {
namespace {

// Carries frames to a running olad through OLA's StreamingClient. Each connect builds a new
// client, send uses it and close drops it. An empty client_ means not connected, and send then
// fails without calling OLA. After a failed send OlaOutput calls close, and a later connect starts
// afresh.
class OladConnection final : public OlaConnection {
  public:
    explicit OladConnection(std::uint16_t rpcPort) : rpcPort_(rpcPort) {
        // This holds for the whole process: writing to a connection that olad has closed then
        // returns an error, where the signal's default action would end the program.
        std::signal(SIGPIPE, SIG_IGN);
    }

    bool connect() override {
        ola::client::StreamingClient::Options options;
        options.auto_start = false;  // a user's own olad, never one we fork
        options.server_port = rpcPort_;
        client_ = std::make_unique<ola::client::StreamingClient>(options);
        if (client_->Setup()) return true;
        client_.reset();
        return false;
    }

    bool send(std::uint32_t universe, const DmxFrame& slots) override {
        if (!client_) return false;
        const ola::DmxBuffer buffer(slots.data(), static_cast<unsigned>(slots.size()));
        return client_->SendDmx(universe, buffer);
    }

    void close() override {
        if (client_) client_->Stop();
        client_.reset();
    }

  private:
    std::uint16_t rpcPort_;
    std::unique_ptr<ola::client::StreamingClient> client_;
};

}  // namespace

Result<std::unique_ptr<OlaConnection>> makeOladConnection(std::uint16_t rpcPort) {
    return std::unique_ptr<OlaConnection>(std::make_unique<OladConnection>(rpcPort));
}

}  // namespace kvt::net
