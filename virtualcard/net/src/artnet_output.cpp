// SPDX-License-Identifier: Apache-2.0
// Chooses the receivers of each frame and numbers and sends the ArtDmx packets.
#include "kvtcard/net/artnet_output.h"

#include <utility>
#include <vector>

#include "kvtcard/net/address_lookup.h"
#include "kvtcard/net/send_error_text.h"

namespace kvt::net {
namespace {

std::string statusName(const ArtNetSettings& s) {
    if (s.to) return "Art-Net " + s.to->toString();
    if (s.toHost) return "Art-Net " + *s.toHost + ":" + std::to_string(kArtNetPort);
    return "Art-Net Port-Adresse " + std::to_string(s.portAddress);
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

ArtNetOutput::ArtNetOutput(ArtNetSettings settings, std::unique_ptr<UdpSender> sender, LogSink log)
    : settings_(std::move(settings)),
      sender_(std::move(sender)),
      status_(statusName(settings_), log) {
    if (settings_.to) {
        node_ = std::make_unique<ResolvingTarget>(*settings_.to);
    } else if (settings_.toHost) {
        node_ = std::make_unique<ResolvingTarget>(*settings_.toHost, hostLookup(*settings_.toHost),
                                                  kArtNetPort, status_, kResolvingText, log,
                                                  settings_.resolveTiming);
    }
    if (settings_.controller) {
        ArtNetControllerSettings c = settings_.controllerSettings;
        c.portAddress = settings_.portAddress;
        controller_ = std::make_unique<ArtNetController>(
            c, [this] { return status_.get().state == OutputState::Sending; }, log,
            settings_.findInterface, settings_.openSocket);
        if (!node_ && !controller_->broadcast())
            status_.set(OutputState::Error, kNoBroadcastNetworkText);
    }
}

void ArtNetOutput::outputStopped() {
    if (status_.get().state == OutputState::Sending) status_.set(OutputState::Stopped);
}

std::optional<std::uint32_t> ArtNetOutput::broadcastAddress() const {
    if (controller_) return controller_->broadcast();
    return std::nullopt;
}

std::string ArtNetOutput::target() const {
    std::string where;
    if (node_) {
        const auto to = node_->current();
        if (settings_.toHost)
            where = *settings_.toHost +
                    (to ? " (" + to->toString() + ")" : ":" + std::to_string(kArtNetPort));
        else
            where = to->toString() + (isBroadcastAddress(to->address) ? " (Broadcast)" : "");
    } else {
        const auto nodes = controller_ ? controller_->nodes() : std::vector<std::uint32_t>{};
        const auto broadcast = broadcastAddress();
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
    std::vector<Ipv4Endpoint> receivers;
    if (node_) {
        const auto to = node_->current();
        if (!to) return;  // the status says what the output waits for
        receivers.push_back(*to);
    } else {
        if (!settings_.alwaysBroadcast && controller_)
            for (const std::uint32_t node : controller_->nodes())
                receivers.push_back({node, kArtNetPort});
        if (receivers.empty()) {
            const auto broadcast = broadcastAddress();
            if (!broadcast) {
                status_.set(OutputState::Error, kNoBroadcastNetworkText);
                return;
            }
            receivers.push_back({*broadcast, kArtNetPort});
        }
    }
    sequence_ = nextArtNetSequence(sequence_);
    const ArtDmxPacket packet = buildArtDmxPacket(settings_.portAddress, sequence_, slots);
    std::optional<std::string> failed;
    for (const Ipv4Endpoint& to : receivers) {
        if (const std::error_code error = sender_->sendTo(to, packet); error && !failed)
            failed = sendErrorText(to, error);
    }
    if (failed)
        status_.set(OutputState::Error, *failed);
    else
        status_.set(OutputState::Sending);
}

}  // namespace kvt::net
