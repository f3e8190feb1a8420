// SPDX-License-Identifier: Apache-2.0
// The poll loop: look for the network, poll, answer polls, note the nodes that answer.
#include "kvtcard/net/artnet_controller.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "kvt/sleep_for.h"
#include "kvtcard/net/artnet_packet.h"
#include "kvtcard/net/quiet_thread.h"

namespace kvt::net {
namespace {

using namespace std::chrono_literals;
// The longest the thread waits in one receive: how quickly it notices that it should end.
constexpr auto kLongestWait = 100ms;

}  // namespace

ArtNetController::ArtNetController(ArtNetControllerSettings settings, std::function<bool()> sending,
                                   LogSink log, InterfaceLookup findInterface,
                                   SocketFactory openSocket)
    : settings_(std::move(settings)),
      sending_(std::move(sending)),
      log_(std::move(log)),
      findInterface_(std::move(findInterface)),
      openSocket_(std::move(openSocket)) {
    // Known before the first frame, so the output can say at once whether it has a network.
    checkNetwork();
    thread_ = threadWithSignalsBlocked([this](std::stop_token stop) { run(stop); });
}

ArtNetController::~ArtNetController() {
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
}

std::optional<std::uint32_t> ArtNetController::broadcast() const {
    std::lock_guard lock(mutex_);
    return broadcast_;
}

std::vector<std::uint32_t> ArtNetController::nodes() const {
    std::lock_guard lock(mutex_);
    return nodes_.nodesFor(settings_.portAddress);
}

void ArtNetController::checkNetwork() {
    nextNetworkCheck_ = std::chrono::steady_clock::now() + settings_.networkCheck;
    const auto found = findInterface_();
    if (found == interface_ && (socket_ || !found)) return;
    interface_ = found;
    socket_.reset();
    {
        std::lock_guard lock(mutex_);
        broadcast_ = found ? std::optional(found->broadcast) : std::nullopt;
    }
    if (!found) return;
    std::string error;
    try {
        socket_ = openSocket_(*found, kArtNetPort);
    } catch (const std::system_error& e) {
        error = std::string("Art-Net-Port nicht offen (") + e.what() +
                "): die Karte antwortet nicht auf ArtPoll und sendet per Broadcast";
    }
    if (error != socketError_ && log_) {
        if (!error.empty())
            log_(error);
        else if (!socketError_.empty())
            log_("Art-Net-Port " + std::to_string(kArtNetPort) + " offen");
    }
    socketError_ = error;
    nextPoll_ = {};  // a new network is polled at once
}

void ArtNetController::run(std::stop_token stop) {
    while (!stop.stop_requested()) {
        auto now = std::chrono::steady_clock::now();
        if (now >= nextNetworkCheck_) checkNetwork();
        if (socket_ && now >= nextPoll_) {
            nextPoll_ = now + settings_.pollInterval;
            const auto poll = buildArtPollPacket();
            socket_->sendTo({interface_->broadcast, kArtNetPort}, poll);
            std::lock_guard lock(mutex_);
            nodes_.forget(now, settings_.pollInterval + settings_.replyWindow);
        }
        if (!socket_) {
            sleepFor(stop, kLongestWait);
            continue;
        }
        now = std::chrono::steady_clock::now();
        const auto untilPoll =
            std::chrono::duration_cast<std::chrono::milliseconds>(nextPoll_ - now);
        const auto wait = std::clamp(untilPoll, std::chrono::milliseconds(0),
                                     std::chrono::milliseconds(kLongestWait));
        if (const auto datagram = socket_->receive(wait)) handle(*datagram);
    }
}

void ArtNetController::handle(const ReceivedDatagram& datagram) {
    const auto opCode = artNetOpCode(datagram.bytes);
    if (opCode == kOpPoll) {
        reply(datagram.from);
    } else if (opCode == kOpPollReply) {
        if (const auto node = parseArtPollReply(datagram.bytes)) {
            if (interface_ && node->ip == interface_->address) return;  // the card's own
            std::lock_guard lock(mutex_);
            nodes_.heard(*node, std::chrono::steady_clock::now());
        }
    }
}

void ArtNetController::reply(const Ipv4Endpoint& poller) {
    ArtPollReplyFields fields;
    fields.ip = interface_->address;
    fields.mac = interface_->mac;
    fields.portAddress = settings_.portAddress;
    fields.shortName = settings_.shortName;
    fields.longName = settings_.longName;
    fields.sending = sending_ && sending_();
    fields.replyCount = ++replies_;
    fields.bindIndex = settings_.bindIndex;
    // As nodes do (olad among them): to the network's broadcast address, so that every
    // controller there learns of the card, also one whose poll came from an address it shares
    // with others of the machine. A poll from another network is answered there directly. Both
    // at the Art-Net port, whatever port the poll came from.
    const bool sameNetwork = ((poller.address ^ interface_->address) & interface_->netmask) == 0;
    const Ipv4Endpoint to{sameNetwork ? interface_->broadcast : poller.address, kArtNetPort};
    socket_->sendTo(to, buildArtPollReplyPacket(fields));
}

}  // namespace kvt::net
