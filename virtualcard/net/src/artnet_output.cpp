// SPDX-License-Identifier: Apache-2.0
// Chooses the receivers of each frame and numbers and sends the ArtDmx packets.
#include "kvtcard/net/artnet_output.h"

#include <utility>
#include <vector>

#include "kvtcard/net/address_lookup.h"
#include "kvtcard/net/interface_watch.h"
#include "kvtcard/net/send_error_text.h"

namespace kvt::net {
namespace {

// Sends a DMX frame as one ArtDmx packet to a receiver list built anew each time: the configured
// nodes if there are any, else the nodes the controller found, else the broadcast address. The
// constructor sets up the optional interface watch and the optional controller, which the sending
// and the descriptive methods then consult. The outcome of a send goes into status_, which
// status() merges with the state of the address lookups and which the controller reads back to
// tell whether the output is sending.
std::string statusName(const ArtNetSettings& s) {
    if (s.nodes.empty()) return "Art-Net Port-Adresse " + std::to_string(s.portAddress);
    const TargetSpec& first = s.nodes.front();
    if (first.address) return "Art-Net " + first.address->toString();
    return "Art-Net " + first.host + ":" + std::to_string(kArtNetPort);
}

std::string listOf(const std::vector<std::uint32_t>& nodes) {
    std::string text;
    for (const std::uint32_t node : nodes) {
        if (!text.empty()) text += ", ";
        text += Ipv4Endpoint{node, kArtNetPort}.toString();
    }
    return text;
}

}  // namespace

// The initialisers read settings_, not the parameter, which has been moved from by then; settings_
// therefore has to be declared before status_ and nodes_.
ArtNetOutput::ArtNetOutput(ArtNetSettings settings, std::unique_ptr<UdpSender> sender, LogSink log)
    : settings_(std::move(settings)),
      sender_(std::move(sender)),
      status_(statusName(settings_), log),
      nodes_(settings_.nodes, kArtNetPort, "Art-Net", log, settings_.resolveTiming) {
    ArtNetController::InterfaceLookup findInterface = settings_.findInterface;
    if (settings_.interfaceSpec) {
        via_ =
            std::make_unique<InterfaceWatch>(*settings_.interfaceSpec, statusName(settings_), log,
                                             std::chrono::seconds(1), settings_.findNamedInterface);
        // The controller follows the watched interface instead of its own lookup. The lambda holds
        // a raw pointer, so the watch must live as long as the controller can call it.
        findInterface = [watch = via_.get()] { return watch->current(); };
    }
    if (settings_.controller) {
        ArtNetControllerSettings c = settings_.controllerSettings;
        // The output's port address replaces the one in the controller settings, so both work for
        // the address the frames carry.
        c.portAddress = settings_.portAddress;
        controller_ = std::make_unique<ArtNetController>(
            c, [this] { return status_.get().state == OutputState::Sending; }, log, findInterface,
            settings_.openSocket);
    }
    // Shows an error before the first frame is sent. A missing interface comes first because its
    // text names the cause; a missing broadcast network matters only when no nodes are configured.
    if (via_ && !via_->current())
        status_.set(OutputState::Error, via_->problem());
    else if (controller_ && nodes_.empty() && !controller_->broadcast())
        status_.set(OutputState::Error, kNoBroadcastNetworkText);
}

// A watched interface wins over the system's choice. With configured nodes, the route to the first
// one alone decides the text, which is empty while that node has no address.
std::string ArtNetOutput::interfaceUsed() const {
    if (via_) return via_->text();
    if (!nodes_.empty()) {
        const auto to = nodes_.current(0);
        if (!to) return {};
        return chosen_.get(to->address, [&to] {
            const auto local = routeInterface(to->address);
            return local ? interfaceText(*local) + ", vom System gewählt" : "keine Route";
        });
    }
    // 0.0.0.0 is no node's address: it stands for the broadcast.
    return chosen_.get(0, [] {
        const auto local = broadcastInterface();
        return local ? interfaceText(*local) + ", die erste mit Broadcast-Adresse" : "";
    });
}

// sendingFrom_ keeps the interface from one frame to the next, so the sender is switched only when
// the interface changes.
bool ArtNetOutput::interfaceReady() {
    return readyOnWatchedInterface(via_.get(), *sender_, status_, sendingFrom_);
}

void ArtNetOutput::outputStopped() {
    // An error stays visible after the stop; only a sending output turns to Stopped.
    if (status_.get().state == OutputState::Sending) status_.set(OutputState::Stopped);
}

// The output's own error comes first, then a lookup error. A lookup state that is no error shows
// only while nothing is being sent, so one pending name does not hide that frames go out to other
// nodes.
OutputStatus ArtNetOutput::status() const {
    OutputStatus own = status_.get();
    if (own.state == OutputState::Error) return own;
    if (const auto lookup = nodes_.lookupStatus()) {
        if (lookup->state == OutputState::Error || own.state != OutputState::Sending)
            return *lookup;
    }
    return own;
}

std::optional<std::uint32_t> ArtNetOutput::broadcastAddress() const {
    // With a controller its answer is final, even when empty; the watch is asked only when there
    // is no controller.
    if (controller_) return controller_->broadcast();
    if (via_)
        if (const auto local = via_->current()) return local->broadcast;
    return std::nullopt;
}

std::string ArtNetOutput::target() const {
    std::string where;
    if (!nodes_.empty()) {
        for (std::size_t i = 0; i < nodes_.size(); ++i) {
            if (!where.empty()) where += "; ";
            where += nodes_.describe(i);
            const auto to = nodes_.current(i);
            if (to) {
                where += kinds_.get(to->address, [&to] {
                    return isBroadcastAddress(to->address) ? " (Broadcast)" : "";
                });
            }
        }
    } else {
        const auto nodes = controller_ ? controller_->nodes() : std::vector<std::uint32_t>{};
        const auto broadcast = broadcastAddress();
        // Follows the same choice as transmitFrame, so a change to the order of receivers has to
        // be made in both places.
        if (!settings_.alwaysBroadcast && !nodes.empty())
            where = listOf(nodes) + " (Unicast, per ArtPoll gefunden)";
        else if (!broadcast)
            where = "Broadcast";  // the state says that there is no network yet
        else
            where =
                Ipv4Endpoint{*broadcast, kArtNetPort}.toString() +
                (settings_.alwaysBroadcast ? " (Broadcast)"
                                           : " (Broadcast, bis ein Node per ArtPoll antwortet)");
    }
    return where + ", Port-Adresse " + std::to_string(settings_.portAddress);
}

void ArtNetOutput::transmitFrame(const DmxFrame& slots) {
    if (!interfaceReady()) return;
    std::vector<Ipv4Endpoint> receivers;
    if (!nodes_.empty()) {
        for (std::size_t i = 0; i < nodes_.size(); ++i)
            if (const auto to = nodes_.current(i)) receivers.push_back(*to);
        if (receivers.empty()) return;  // the status says what the output waits for
    } else {
        if (!settings_.alwaysBroadcast && controller_)
            for (const std::uint32_t node : controller_->nodes())
                receivers.push_back({node, kArtNetPort});
        // Reached with alwaysBroadcast, without a controller, or while the controller knows no
        // node.
        if (receivers.empty()) {
            const auto broadcast = broadcastAddress();
            if (!broadcast) {
                status_.set(OutputState::Error, kNoBroadcastNetworkText);
                return;
            }
            receivers.push_back({*broadcast, kArtNetPort});
        }
    }
    // Advanced only once there is a receiver, so frames dropped above use up no number. All
    // receivers get the same packet with the same number.
    sequence_ = nextArtNetSequence(sequence_);
    const ArtDmxPacket packet = buildArtDmxPacket(settings_.portAddress, sequence_, slots);
    std::optional<std::string> failed;
    for (const Ipv4Endpoint& to : receivers) {
        // A failing receiver does not keep the later ones from getting the frame. The first error
        // is kept, and it puts the whole output into Error until a frame goes out without one.
        if (const std::error_code error = sender_->sendTo(to, packet); error && !failed)
            failed = sendErrorText(to, error);
    }
    if (failed)
        status_.set(OutputState::Error, *failed);
    else
        status_.set(OutputState::Sending);
}

}  // namespace kvt::net
