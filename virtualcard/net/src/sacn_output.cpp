// SPDX-License-Identifier: Apache-2.0
// Numbers, sends and terminates the sACN stream, and announces its universe.
#include "kvtcard/net/sacn_output.h"

#include <utility>

#include "kvtcard/net/address_lookup.h"
#include "kvtcard/net/interface_watch.h"
#include "kvtcard/net/send_error_text.h"

namespace kvt::net {
namespace {

constexpr int kTerminationPackets = 3;

Ipv4Endpoint groupOf(const SacnSettings& s) { return {e131MulticastGroup(s.universe), kE131Port}; }

// How the log names the output: by its first target.
std::string statusName(const SacnSettings& s) {
    if (s.unicast.empty()) return "sACN " + groupOf(s).toString();
    const TargetSpec& first = s.unicast.front();
    if (first.address) return "sACN " + first.address->toString();
    return "sACN " + first.host + ":" + std::to_string(kE131Port);
}

}  // namespace

SacnOutput::SacnOutput(SacnSettings settings, std::unique_ptr<UdpSender> sender, LogSink log)
    : settings_(std::move(settings)),
      sender_(std::move(sender)),
      status_(statusName(settings_), log),
      unicast_(settings_.unicast, kE131Port, "sACN", log, settings_.resolveTiming) {
    if (settings_.interfaceSpec)
        via_ =
            std::make_unique<InterfaceWatch>(*settings_.interfaceSpec, statusName(settings_), log,
                                             std::chrono::seconds(1), settings_.findInterface);
}

SacnOutput::~SacnOutput() { terminateStream(); }

std::string SacnOutput::target() const {
    if (unicast_.empty())
        return groupOf(settings_).toString() + ", Universum " + std::to_string(settings_.universe);
    std::string where;
    for (std::size_t i = 0; i < unicast_.size(); ++i) {
        if (!where.empty()) where += "; ";
        where += unicast_.describe(i);
        // Unicast to a broadcast address reaches every receiver all the same: say so.
        const auto to = unicast_.current(i);
        if (to) {
            where += kinds_.get(to->address, [&to] {
                return isBroadcastAddress(to->address) ? " (Broadcast)" : " (Unicast)";
            });
        } else {
            where += " (Unicast)";
        }
    }
    return where + ", Universum " + std::to_string(settings_.universe);
}

OutputStatus SacnOutput::status() const {
    OutputStatus own = status_.get();
    if (own.state == OutputState::Error) return own;
    if (const auto lookup = unicast_.lookupStatus()) {
        // A target that is not found yet matters while others send only when it failed.
        if (lookup->state == OutputState::Error || own.state != OutputState::Sending)
            return *lookup;
    }
    return own;
}

std::string SacnOutput::interfaceUsed() const {
    if (via_) return via_->text();
    const auto to = receivers();
    if (to.empty()) return {};
    return chosen_.get(to.front().address, [&to] {
        const auto local = routeInterface(to.front().address);
        return local ? interfaceText(*local) + ", vom System gewählt" : "keine Route";
    });
}

bool SacnOutput::interfaceReady() {
    return readyOnWatchedInterface(via_.get(), *sender_, status_, sendingFrom_);
}

std::vector<Ipv4Endpoint> SacnOutput::receivers() const {
    if (unicast_.empty()) return {groupOf(settings_)};
    std::vector<Ipv4Endpoint> to;
    for (std::size_t i = 0; i < unicast_.size(); ++i)
        if (const auto found = unicast_.current(i)) to.push_back(*found);
    return to;
}

bool SacnOutput::transmit(const std::vector<Ipv4Endpoint>& to, const DmxFrame& slots,
                          bool terminated) {
    E131DataHeader header;
    header.cid = settings_.cid;
    header.sourceName = settings_.sourceName;
    header.priority = settings_.priority;
    header.universe = settings_.universe;
    header.sequence = sequence_++;
    header.streamTerminated = terminated;
    const E131DataPacket packet = buildE131DataPacket(header, slots);
    bool sent = true;
    for (const Ipv4Endpoint& receiver : to) {
        if (const std::error_code error = sender_->sendTo(receiver, packet); error && sent) {
            status_.set(OutputState::Error, sendErrorText(receiver, error));
            sent = false;
        }
    }
    return sent;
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
    const auto to = receivers();
    if (to.empty()) return;  // the status says what the output waits for
    if (!interfaceReady()) return;
    lastSlots_ = slots;
    streamLive_ = true;
    const bool hadFailed = status_.get().state == OutputState::Error;
    if (!hadFailed) announceUniverse();
    if (transmit(to, slots, false)) {
        status_.set(OutputState::Sending);
        if (hadFailed) {
            // The network is back: tools that list sources learn of it now, not in up to 10 s.
            nextDiscovery_ = {};
            announceUniverse();
        }
    }
}

void SacnOutput::terminateStream() {
    if (!streamLive_) return;
    streamLive_ = false;
    nextDiscovery_ = {};  // a new stream is announced at once
    const auto to = receivers();
    if (to.empty() || !interfaceReady()) return;
    bool sent = true;
    for (int i = 0; i < kTerminationPackets; ++i) sent = transmit(to, lastSlots_, true) && sent;
    if (sent) status_.set(OutputState::Stopped);
}

}  // namespace kvt::net
