// SPDX-License-Identifier: Apache-2.0
// The pending-work state of an output: a newest frame and a stop, in the order they came.
#include "kvtcard/net/output_worker.h"

#include <optional>
#include <utility>

#include "kvtcard/net/quiet_thread.h"

namespace kvt::net {

OutputWorker::OutputWorker(Handlers handlers)
    : handlers_(std::move(handlers)),
      thread_(threadWithSignalsBlocked([this](std::stop_token stop) { run(stop); })) {}

OutputWorker::~OutputWorker() {
    thread_.request_stop();
    // jthread joins here; the condition variable wakes up on the stop request.
}

void OutputWorker::post(const DmxFrame& slots) {
    {
        std::lock_guard lock(mutex_);
        frame_ = slots;
        switch (pending_) {
            case Pending::None:
            case Pending::Frame:
            // A stop still pending between two frames never reached anyone: output runs on.
            case Pending::FrameThenStop:
                pending_ = Pending::Frame;
                break;
            case Pending::Stop:
            case Pending::StopThenFrame:
                pending_ = Pending::StopThenFrame;
                break;
        }
    }
    wake_.notify_one();
}

void OutputWorker::postStop() {
    {
        std::lock_guard lock(mutex_);
        switch (pending_) {
            case Pending::None:
            case Pending::Stop:
            // The frame after the stop was never sent: the stream ends once, as before.
            case Pending::StopThenFrame:
                pending_ = Pending::Stop;
                break;
            case Pending::Frame:
            case Pending::FrameThenStop:
                pending_ = Pending::FrameThenStop;
                break;
        }
    }
    wake_.notify_one();
}

void OutputWorker::finish() {
    {
        std::lock_guard lock(mutex_);
        finishing_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void OutputWorker::run(std::stop_token stop) {
    DmxFrame frame;
    std::optional<std::chrono::steady_clock::time_point> lastFrameAt;
    while (true) {
        Pending work;
        {
            std::unique_lock lock(mutex_);
            if (!wake_.wait(lock, stop, [this] { return pending_ != Pending::None || finishing_; }))
                return;
            if (pending_ == Pending::None) return;  // finishing, and nothing left to do
            if (pending_ != Pending::Stop && lastFrameAt && !finishing_) {
                // Returns early only to stop or finish; then what is pending goes at once.
                wake_.wait_until(lock, stop, *lastFrameAt + kMinFrameGap,
                                 [this] { return finishing_; });
                if (stop.stop_requested()) return;
            }
            work = std::exchange(pending_, Pending::None);
            frame = frame_;
        }
        switch (work) {
            case Pending::None:
                break;
            case Pending::Frame:
                handlers_.sendFrame(frame);
                break;
            case Pending::Stop:
                handlers_.outputStopped();
                break;
            case Pending::FrameThenStop:
                handlers_.sendFrame(frame);
                handlers_.outputStopped();
                break;
            case Pending::StopThenFrame:
                handlers_.outputStopped();
                handlers_.sendFrame(frame);
                break;
        }
        // After the send: the next frame keeps its distance from when this one really left.
        if (work != Pending::Stop) lastFrameAt = std::chrono::steady_clock::now();
    }
}

}  // namespace kvt::net
