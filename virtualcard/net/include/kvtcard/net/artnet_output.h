// SPDX-License-Identifier: Apache-2.0
// The card's DMX line as Art-Net: ArtDmx packets to the nodes that output the card's
// port-address, to the local broadcast address, or to one node.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "kvtcard/dmx_output.h"
#include "kvtcard/net/address_lookup.h"
#include "kvtcard/net/artnet_controller.h"
#include "kvtcard/net/artnet_packet.h"
#include "kvtcard/net/interface_watch.h"
#include "kvtcard/net/status_cell.h"
#include "kvtcard/net/target_list.h"
#include "kvtcard/net/udp_sender.h"

namespace kvt::net {

inline constexpr const char* kNoBroadcastNetworkText = "kein Netz mit IPv4-Broadcast-Adresse";

struct ArtNetSettings {
    std::uint16_t portAddress = 0;  // 0..32767
    // Fixed nodes (--artnet-to), which get every frame whether they answer ArtPoll or not;
    // names are looked up on threads of their own. None: the nodes found by ArtPoll, else
    // broadcast.
    std::vector<TargetSpec> nodes;
    bool alwaysBroadcast = false;  // broadcast even when nodes are known
    // Answer ArtPoll, poll and find nodes. Off only for tests on a recording socket.
    bool controller = true;
    ArtNetControllerSettings controllerSettings;  // portAddress is taken from above
    ResolveTiming resolveTiming;
    // --interface (name or address): polls, replies (with its address and MAC), broadcasts and
    // ArtDmx go by this interface alone. None: the first with a broadcast address
    // (findInterface, the real one unless a test gives its own).
    std::optional<std::string> interfaceSpec;
    InterfaceWatch::Find findNamedInterface;  // for interfaceSpec; the system's list unless a test
    ArtNetController::InterfaceLookup findInterface = broadcastInterface;
    ArtNetController::SocketFactory openSocket = openDatagramSocket;
};

// Every frame is one ArtDmx packet with the next sequence number (1..255), the same packet to
// every receiver of this frame. Art-Net has no end of stream: a stop simply sends nothing, and
// nodes hold or fade as they are set up to. Packets leave on the calling (the output stage's)
// thread: the socket never blocks; name look-ups and ArtPoll run on threads of their own.
class ArtNetOutput final : public DmxOutput {
  public:
    ArtNetOutput(ArtNetSettings settings, std::unique_ptr<UdpSender> sender,
                 LogSink log = stderrLog());

    std::string protocol() const override { return "Art-Net"; }
    std::string target() const override;
    void sendFrame(const DmxFrame& slots) override { transmitFrame(slots); }
    void outputStopped() override;
    OutputStatus status() const override;
    std::string interfaceUsed() const override;

  private:
    // Whether ArtDmx may leave now: the chosen interface is there and the socket uses it.
    bool interfaceReady();
    void transmitFrame(const DmxFrame& slots);
    std::optional<std::uint32_t> broadcastAddress() const;

    const ArtNetSettings settings_;
    std::unique_ptr<UdpSender> sender_;
    StatusCell status_;
    TargetList nodes_;                              // --artnet-to
    std::unique_ptr<InterfaceWatch> via_;           // --interface; before the controller
    SystemLooks chosen_;                            // the interface, without --interface
    SystemLooks kinds_;                             // whether a target is a broadcast address
    std::unique_ptr<ArtNetController> controller_;  // polls, answers, finds nodes
    std::uint8_t sequence_ = 0;                     // the stage's thread only
    std::optional<LocalInterface> sendingFrom_;     // the stage's thread only
};

}  // namespace kvt::net
