// SPDX-License-Identifier: Apache-2.0
// A DmxOutput for tests: keeps every frame and stop notice the stage hands it.
#pragma once

#include <mutex>
#include <vector>

#include "kvtcard/dmx_output.h"

namespace kvt::testing {

class RecordingDmxOutput final : public DmxOutput {
  public:
    struct Log {
        std::mutex mutex;
        std::vector<DmxFrame> frames;
        int stopsTold = 0;
    };
    explicit RecordingDmxOutput(Log& log) : log_(log) {}

    std::string protocol() const override { return "Test"; }
    std::string target() const override { return "Rekorder"; }
    void sendFrame(const DmxFrame& slots) override {
        std::lock_guard lock(log_.mutex);
        log_.frames.push_back(slots);
    }
    void outputStopped() override {
        std::lock_guard lock(log_.mutex);
        ++log_.stopsTold;
    }
    OutputStatus status() const override { return {OutputState::Sending, {}}; }

  private:
    Log& log_;
};

}  // namespace kvt::testing
