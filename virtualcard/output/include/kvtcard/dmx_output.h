// SPDX-License-Identifier: Apache-2.0
// Where the card's DMX frames go: one protocol to one target (sACN, Art-Net, OLA).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kvt {

inline constexpr std::size_t kDmxSlots = 512;
// Card addresses 1024..1535: DMX channel c is slot c - 1.
using DmxFrame = std::array<std::uint8_t, kDmxSlots>;

enum class OutputState { Sending, Stopped, Error };

struct OutputStatus {
    OutputState state = OutputState::Stopped;
    // What went wrong (Error) or what a stopped output waits for, for the monitor and the log;
    // empty otherwise.
    std::string detail;

    bool operator==(const OutputStatus&) const = default;
};

// One output of the card's output stage.
//
// Threads: the stage calls sendFrame() and outputStopped() from its own thread only, and both
// must return at once. An output that may block (resolving a name, connecting to a daemon) does
// that on a thread of its own and sends the newest frame it was given. status(), protocol() and
// target() and interfaceUsed() may be called from any thread (the monitor reads them).
class DmxOutput {
  public:
    virtual ~DmxOutput() = default;

    virtual std::string protocol() const = 0;  // "sACN", "Art-Net", "OLA"
    virtual std::string target() const = 0;    // for example "239.255.0.1:5568, Universum 1"
    // The network interface the output sends from, for the monitor and the card's page: the one
    // chosen with --interface ("eth1 (10.0.0.2)", or why it is not there), else the one the
    // system or the card picked, said as such. Empty for an output that uses none of its own
    // (OLA talks to olad on this machine). May ask the system: not for every frame.
    virtual std::string interfaceUsed() const { return {}; }

    // A frame while output runs, at most one per frame period (frame_scheduler.h).
    virtual void sendFrame(const DmxFrame& slots) = 0;
    // Output has stayed stopped for several frame periods. A stop and start inside one desk tick
    // never leads here.
    virtual void outputStopped() = 0;

    virtual OutputStatus status() const = 0;
};

}  // namespace kvt
