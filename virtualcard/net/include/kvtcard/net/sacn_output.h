// SPDX-License-Identifier: Apache-2.0
// The card's DMX line as an sACN (E1.31) stream: multicast to the universe's group, or unicast.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kvtcard/dmx_output.h"
#include "kvtcard/net/address_lookup.h"
#include "kvtcard/net/e131_packet.h"
#include "kvtcard/net/interface_watch.h"
#include "kvtcard/net/status_cell.h"
#include "kvtcard/net/target_list.h"
#include "kvtcard/net/udp_sender.h"

namespace kvt::net {

using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

inline constexpr std::uint8_t kE131DefaultPriority = 100;
inline constexpr std::uint8_t kE131MaxPriority = 200;

struct SacnSettings {
    std::uint16_t universe = 1;       // 1..63999
    std::vector<TargetSpec> unicast;  // none: 239.255.hi.lo:5568
    Cid cid{};
    std::string sourceName;                        // UTF-8, cut to 63 bytes in the packets
    std::uint8_t priority = kE131DefaultPriority;  // 0..200
    bool announce = true;  // universe discovery; off only for tests of the data stream alone
    std::chrono::milliseconds discoveryInterval = kE131DiscoveryInterval;
    ResolveTiming resolveTiming;
    // --interface: multicast, unicast and discovery leave from this interface alone (name or
    // address); none: as the system routes. `findInterface` stands in for the system's list in
    // tests.
    std::optional<std::string> interfaceSpec;
    InterfaceWatch::Find findInterface;
    SteadyClock clock = [] { return std::chrono::steady_clock::now(); };
};

// Every frame is one data packet with the next sequence number, the same packet to every
// unicast target. outputStopped() ends the stream with three packets that carry the
// Stream_Terminated option and the last slots, so receivers let go of this source at once
// instead of after their timeout. Destroying the output (the card is unplugged) ends a live
// stream the same way. While the stream is live, a universe discovery packet goes to
// 239.255.250.214 at its start, every discoveryInterval and at once when sending works again
// after an error, also when the data is unicast: discovery is how tools find sources. A unicast
// host name that does not resolve yet gets nothing until it does; the status says so. With an
// interface chosen, nothing is sent while it is absent or down (the status says so); the socket
// is bound to its address anew whenever that changes.
//
// Packets leave on the calling (the output stage's) thread: the socket never blocks, and a
// frame handed to a thread of its own would cost a second wake-up for every frame.
class SacnOutput final : public DmxOutput {
  public:
    SacnOutput(SacnSettings settings, std::unique_ptr<UdpSender> sender, LogSink log = stderrLog());
    ~SacnOutput() override;

    std::string protocol() const override { return "sACN"; }
    std::string target() const override;
    void sendFrame(const DmxFrame& slots) override { transmitFrame(slots); }
    void outputStopped() override { terminateStream(); }
    OutputStatus status() const override;
    std::string interfaceUsed() const override;

  private:
    // Whether packets may leave now: the chosen interface is there and the socket uses it.
    bool interfaceReady();
    // Each receiver of this frame: the group, or every unicast target found so far.
    std::vector<Ipv4Endpoint> receivers() const;
    bool transmit(const std::vector<Ipv4Endpoint>& to, const DmxFrame& slots, bool terminated);
    void transmitFrame(const DmxFrame& slots);
    void terminateStream();
    void announceUniverse();

    const SacnSettings settings_;
    std::unique_ptr<UdpSender> sender_;
    StatusCell status_;
    TargetList unicast_;
    std::unique_ptr<InterfaceWatch> via_;  // --interface
    SystemLooks chosen_;                   // the interface, without --interface
    SystemLooks kinds_;                    // whether a target is a broadcast address
    // The stage's thread only (and the destructor, after the stage has ended):
    std::uint8_t sequence_ = 0;
    bool streamLive_ = false;
    DmxFrame lastSlots_{};
    std::chrono::steady_clock::time_point nextDiscovery_{};
    bool discoveryFailed_ = false;
    std::optional<LocalInterface> sendingFrom_;  // what the socket is bound to
};

}  // namespace kvt::net
