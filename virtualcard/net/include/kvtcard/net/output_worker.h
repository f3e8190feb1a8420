// SPDX-License-Identifier: Apache-2.0
// The thread of one network output: takes frames and stops from the output stage without ever
// making it wait, and hands the newest of them to the output's sending code.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "kvtcard/dmx_output.h"
#include "kvtcard/frame_timing.h"

namespace kvt::net {

// Threads: post() and postStop() come from the output stage's thread and only copy the frame
// under a short lock. The handlers run on the worker's own thread, one at a time, in the order
// the stage posted, except that a frame not yet sent is replaced by a newer one: a receiver
// needs only the newest frame. At most a frame and a stop, in either order, are pending.
//
// Frames never leave closer together than kMinFrameGap: the stage keeps that pace, but this
// thread may be held up for a frame and then get the next one on time. A frame that would come
// too soon waits (and a newer one posted meanwhile takes its place).
class OutputWorker {
  public:
    static constexpr std::chrono::nanoseconds kMinFrameGap = kFramePeriod - kSlotTolerance;

    struct Handlers {
        std::function<void(const DmxFrame&)> sendFrame;
        std::function<void()> outputStopped;
    };

    explicit OutputWorker(Handlers handlers);
    OutputWorker(const OutputWorker&) = delete;
    OutputWorker& operator=(const OutputWorker&) = delete;
    ~OutputWorker();  // waits for the handler that runs, drops what is still pending

    void post(const DmxFrame& slots);
    void postStop();
    // Handles what is pending, then ends the thread; nothing posted afterwards is handled.
    void finish();

  private:
    enum class Pending { None, Frame, Stop, FrameThenStop, StopThenFrame };

    void run(std::stop_token stop);

    Handlers handlers_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    Pending pending_ = Pending::None;
    bool finishing_ = false;
    DmxFrame frame_{};
    std::jthread thread_;  // last: starts after, and stops before, everything above
};

}  // namespace kvt::net
