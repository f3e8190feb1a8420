// SPDX-License-Identifier: Apache-2.0
// The card's DMX line into a running olad, which drives USB DMX interfaces and more.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "kvtcard/dmx_output.h"
#include "kvtcard/net/ola_connection.h"
#include "kvtcard/net/output_worker.h"
#include "kvtcard/net/status_cell.h"

namespace kvt::net {

struct OlaSettings {
    std::uint32_t universe = 1;
    std::uint16_t rpcPort = kOladRpcPort;
    // How long to leave olad alone after a failed connect before the next frame tries again.
    std::chrono::milliseconds retryInterval{1000};
};

// Connects once when made (so a missing olad is reported at start), then sends each frame on
// its own thread. When olad goes away the output reports it and reconnects with a later frame.
class OlaOutput final : public DmxOutput {
  public:
    OlaOutput(OlaSettings settings, std::unique_ptr<OlaConnection> connection,
              LogSink log = stderrLog());
    ~OlaOutput() override;

    std::string protocol() const override { return "OLA"; }
    std::string target() const override;
    void sendFrame(const DmxFrame& slots) override { worker_.post(slots); }
    void outputStopped() override { worker_.postStop(); }
    OutputStatus status() const override { return status_.get(); }

  private:
    bool tryConnect();
    void transmitFrame(const DmxFrame& slots);

    const OlaSettings settings_;
    std::unique_ptr<OlaConnection> connection_;
    StatusCell status_;
    // Worker thread only (and the constructor, before the worker starts):
    bool connected_ = false;
    std::chrono::steady_clock::time_point nextAttempt_{};
    OutputWorker worker_;  // last: its thread uses everything above
};

}  // namespace kvt::net
