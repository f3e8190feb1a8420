// Numbers and sends the ArtDmx packets on the output's own thread.
#include "kvtcard/net/artnet_output.h"

#include <utility>

#include "kvtcard/net/send_error_text.h"

namespace kvt::net {

ArtNetOutput::ArtNetOutput(ArtNetSettings settings, std::unique_ptr<UdpSender> sender, LogSink log)
    : settings_(settings),
      sender_(std::move(sender)),
      status_("Art-Net " + settings_.to.toString(), std::move(log)),
      worker_({[this](const DmxFrame& f) { transmitFrame(f); },
               [this] {
                   if (status_.get().state == OutputState::Sending)
                       status_.set(OutputState::Stopped);
               }}) {}

std::string ArtNetOutput::target() const {
    return settings_.to.toString() + (settings_.broadcast ? " (Broadcast)" : "") +
           ", Port-Adresse " + std::to_string(settings_.portAddress);
}

void ArtNetOutput::transmitFrame(const DmxFrame& slots) {
    sequence_ = nextArtNetSequence(sequence_);
    const ArtDmxPacket packet = buildArtDmxPacket(settings_.portAddress, sequence_, slots);
    if (const std::error_code error = sender_->sendTo(settings_.to, packet))
        status_.set(OutputState::Error, sendErrorText(settings_.to, error));
    else
        status_.set(OutputState::Sending);
}

}  // namespace kvt::net
