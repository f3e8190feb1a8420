// SPDX-License-Identifier: Apache-2.0
// Stands in for the card's output stage in tests: feeds the newest frame to outputs at the DMX
// frame rate from a thread of its own, as the stage does.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "kvtcard/dmx_output.h"

namespace kvt::net::testing {

class FrameFeeder {
  public:
    explicit FrameFeeder(std::vector<DmxOutput*> outputs) : outputs_(std::move(outputs)) {}
    ~FrameFeeder() { stop(); }

    void set(std::size_t channel, std::uint8_t value) {
        std::lock_guard lock(mutex_);
        frame_[channel - 1] = value;
    }
    void start() {
        thread_ = std::jthread([this](std::stop_token stop) {
            while (!stop.stop_requested()) {
                DmxFrame f;
                {
                    std::lock_guard lock(mutex_);
                    f = frame_;
                }
                for (DmxOutput* o : outputs_) o->sendFrame(f);
                std::this_thread::sleep_for(std::chrono::microseconds(22700));
            }
        });
    }
    // Stops feeding and, as the stage does after a few idle frames, tells the outputs.
    void stop() {
        if (!thread_.joinable()) return;
        thread_.request_stop();
        thread_.join();
        for (DmxOutput* o : outputs_) o->outputStopped();
    }

  private:
    std::vector<DmxOutput*> outputs_;
    std::mutex mutex_;
    DmxFrame frame_{};
    std::jthread thread_;
};

}  // namespace kvt::net::testing
