// The card's DMX line as Art-Net: ArtDmx packets to the local broadcast address or to one node.
#pragma once

#include <cstdint>
#include <memory>

#include "kvtcard/dmx_output.h"
#include "kvtcard/net/artnet_packet.h"
#include "kvtcard/net/output_worker.h"
#include "kvtcard/net/status_cell.h"
#include "kvtcard/net/udp_sender.h"

namespace kvt::net {

struct ArtNetSettings {
    std::uint16_t portAddress = 0;  // 0..32767
    Ipv4Endpoint to;                // a broadcast address or one node, port 6454
    bool broadcast = true;          // only for how target() names it
};

// Every frame is one ArtDmx packet with the next sequence number (1..255). Art-Net has no end
// of stream: a stop simply sends nothing, and nodes hold or fade as they are set up to.
class ArtNetOutput final : public DmxOutput {
  public:
    ArtNetOutput(ArtNetSettings settings, std::unique_ptr<UdpSender> sender,
                 LogSink log = stderrLog());

    std::string protocol() const override { return "Art-Net"; }
    std::string target() const override;
    void sendFrame(const DmxFrame& slots) override { worker_.post(slots); }
    void outputStopped() override { worker_.postStop(); }
    OutputStatus status() const override { return status_.get(); }

  private:
    void transmitFrame(const DmxFrame& slots);

    const ArtNetSettings settings_;
    std::unique_ptr<UdpSender> sender_;
    StatusCell status_;
    std::uint8_t sequence_ = 0;  // worker thread only
    OutputWorker worker_;        // last: its thread uses everything above
};

}  // namespace kvt::net
