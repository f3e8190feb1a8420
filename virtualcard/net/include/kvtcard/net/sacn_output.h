// The card's DMX line as an sACN (E1.31) stream: multicast to the universe's group, or unicast.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "kvtcard/dmx_output.h"
#include "kvtcard/net/e131_packet.h"
#include "kvtcard/net/output_worker.h"
#include "kvtcard/net/status_cell.h"
#include "kvtcard/net/udp_sender.h"

namespace kvt::net {

struct SacnSettings {
    std::uint16_t universe = 1;             // 1..63999
    std::optional<Ipv4Endpoint> unicastTo;  // otherwise 239.255.hi.lo:5568
    Cid cid{};
    std::string sourceName;
    std::uint8_t priority = 100;
};

// Every frame is one data packet with the next sequence number. outputStopped() ends the stream
// with three packets that carry the Stream_Terminated option and the last slots, so receivers
// let go of this source at once instead of after their timeout. Destroying the output (the card
// is unplugged) ends a live stream the same way.
class SacnOutput final : public DmxOutput {
  public:
    SacnOutput(SacnSettings settings, std::unique_ptr<UdpSender> sender, LogSink log = stderrLog());
    ~SacnOutput() override;

    std::string protocol() const override { return "sACN"; }
    std::string target() const override;
    void sendFrame(const DmxFrame& slots) override { worker_.post(slots); }
    void outputStopped() override { worker_.postStop(); }
    OutputStatus status() const override { return status_.get(); }

  private:
    bool transmit(const DmxFrame& slots, bool terminated);
    void transmitFrame(const DmxFrame& slots);
    void terminateStream();

    const SacnSettings settings_;
    const Ipv4Endpoint to_;
    std::unique_ptr<UdpSender> sender_;
    StatusCell status_;
    // Worker thread only:
    std::uint8_t sequence_ = 0;
    bool streamLive_ = false;
    DmxFrame lastSlots_{};
    OutputWorker worker_;  // last: its thread uses everything above
};

}  // namespace kvt::net
