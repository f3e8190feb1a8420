// Numbers, sends and terminates the sACN stream on the output's own thread.
#include "kvtcard/net/sacn_output.h"

#include <utility>

#include "kvtcard/net/send_error_text.h"

namespace kvt::net {
namespace {

constexpr int kTerminationPackets = 3;

Ipv4Endpoint destination(const SacnSettings& s) {
    if (s.unicastTo) return *s.unicastTo;
    return {e131MulticastGroup(s.universe), kE131Port};
}

}  // namespace

SacnOutput::SacnOutput(SacnSettings settings, std::unique_ptr<UdpSender> sender, LogSink log)
    : settings_(std::move(settings)),
      to_(destination(settings_)),
      sender_(std::move(sender)),
      status_("sACN " + to_.toString(), std::move(log)),
      worker_({[this](const DmxFrame& f) { transmitFrame(f); }, [this] { terminateStream(); }}) {}

SacnOutput::~SacnOutput() {
    worker_.postStop();
    worker_.finish();
}

std::string SacnOutput::target() const {
    return to_.toString() + (settings_.unicastTo ? " (Unicast)" : "") + ", Universum " +
           std::to_string(settings_.universe);
}

bool SacnOutput::transmit(const DmxFrame& slots, bool terminated) {
    E131DataHeader header;
    header.cid = settings_.cid;
    header.sourceName = settings_.sourceName;
    header.priority = settings_.priority;
    header.universe = settings_.universe;
    header.sequence = sequence_++;
    header.streamTerminated = terminated;
    const E131DataPacket packet = buildE131DataPacket(header, slots);
    if (const std::error_code error = sender_->sendTo(to_, packet)) {
        status_.set(OutputState::Error, sendErrorText(to_, error));
        return false;
    }
    return true;
}

void SacnOutput::transmitFrame(const DmxFrame& slots) {
    lastSlots_ = slots;
    streamLive_ = true;
    if (transmit(slots, false)) status_.set(OutputState::Sending);
}

void SacnOutput::terminateStream() {
    if (!streamLive_) return;
    streamLive_ = false;
    bool sent = true;
    for (int i = 0; i < kTerminationPackets; ++i) sent = transmit(lastSlots_, true) && sent;
    if (sent) status_.set(OutputState::Stopped);
}

}  // namespace kvt::net
