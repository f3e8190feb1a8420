// SPDX-License-Identifier: Apache-2.0
// Numbers, sends and terminates the sACN stream, and announces its universe.
#include "kvtcard/net/sacn_output.h"

#include <utility>

#include "kvtcard/net/send_error_text.h"

namespace kvt::net {
namespace {

constexpr int kTerminationPackets = 3;

std::string targetLabel(const SacnSettings& s) {
    if (s.unicastHost) return *s.unicastHost + ":" + std::to_string(kE131Port);
    if (s.unicastTo) return s.unicastTo->toString();
    return Ipv4Endpoint{e131MulticastGroup(s.universe), kE131Port}.toString();
}

std::unique_ptr<ResolvingTarget> makeTarget(const SacnSettings& s, StatusCell& status,
                                            const LogSink& log) {
    if (s.unicastHost)
        return std::make_unique<ResolvingTarget>(*s.unicastHost, hostLookup(*s.unicastHost),
                                                 kE131Port, status, kResolvingText, log,
                                                 s.resolveTiming);
    if (s.unicastTo) return std::make_unique<ResolvingTarget>(*s.unicastTo);
    return std::make_unique<ResolvingTarget>(
        Ipv4Endpoint{e131MulticastGroup(s.universe), kE131Port});
}

// Unicast to a broadcast address reaches every receiver all the same: say so.
std::string kindOf(const SacnSettings& s, std::optional<Ipv4Endpoint> to) {
    if (!s.unicastTo && !s.unicastHost) return "";
    if (to && isBroadcastAddress(to->address)) return " (Broadcast)";
    return " (Unicast)";
}

}  // namespace

SacnOutput::SacnOutput(SacnSettings settings, std::unique_ptr<UdpSender> sender, LogSink log)
    : settings_(std::move(settings)),
      label_(targetLabel(settings_)),
      sender_(std::move(sender)),
      status_("sACN " + label_, log),
      to_(makeTarget(settings_, status_, log)) {}

SacnOutput::~SacnOutput() { terminateStream(); }

std::string SacnOutput::target() const {
    const auto to = to_->current();
    std::string where = label_;
    if (settings_.unicastHost && to) where = *settings_.unicastHost + " (" + to->toString() + ")";
    return where + kindOf(settings_, settings_.unicastHost ? to : settings_.unicastTo) +
           ", Universum " + std::to_string(settings_.universe);
}

bool SacnOutput::transmit(const Ipv4Endpoint& to, const DmxFrame& slots, bool terminated) {
    E131DataHeader header;
    header.cid = settings_.cid;
    header.sourceName = settings_.sourceName;
    header.priority = settings_.priority;
    header.universe = settings_.universe;
    header.sequence = sequence_++;
    header.streamTerminated = terminated;
    const E131DataPacket packet = buildE131DataPacket(header, slots);
    if (const std::error_code error = sender_->sendTo(to, packet)) {
        status_.set(OutputState::Error, sendErrorText(to, error));
        return false;
    }
    return true;
}

void SacnOutput::announceUniverse() {
    if (!settings_.announce) return;
    const auto now = settings_.clock();
    if (now < nextDiscovery_) return;
    nextDiscovery_ = now + settings_.discoveryInterval;
    const std::uint16_t universes[] = {settings_.universe};
    const auto packet =
        buildE131DiscoveryPacket(settings_.cid, settings_.sourceName, 0, 0, universes);
    const Ipv4Endpoint group{e131MulticastGroup(kE131DiscoveryUniverse), kE131Port};
    const std::error_code error = sender_->sendTo(group, packet);
    // The data may well arrive by unicast where multicast does not: no error state for the
    // output, only a line when announcing starts or stops working.
    if (static_cast<bool>(error) != discoveryFailed_) {
        discoveryFailed_ = static_cast<bool>(error);
        status_.note(error ? "Universe Discovery: " + sendErrorText(group, error)
                           : "Universe Discovery wird wieder gesendet");
    }
}

void SacnOutput::transmitFrame(const DmxFrame& slots) {
    const auto to = to_->current();
    if (!to) return;  // the status says what the output waits for
    lastSlots_ = slots;
    streamLive_ = true;
    announceUniverse();
    if (transmit(*to, slots, false)) status_.set(OutputState::Sending);
}

void SacnOutput::terminateStream() {
    if (!streamLive_) return;
    streamLive_ = false;
    nextDiscovery_ = {};  // a new stream is announced at once
    const auto to = to_->current();
    if (!to) return;
    bool sent = true;
    for (int i = 0; i < kTerminationPackets; ++i) sent = transmit(*to, lastSlots_, true) && sent;
    if (sent) status_.set(OutputState::Stopped);
}

}  // namespace kvt::net
