// The pending-work state of an output: a newest frame and a stop, in the order they came.
#include "kvtcard/net/output_worker.h"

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
    while (true) {
        Pending work;
        {
            std::unique_lock lock(mutex_);
            if (!wake_.wait(lock, stop, [this] { return pending_ != Pending::None || finishing_; }))
                return;
            if (pending_ == Pending::None) return;  // finishing, and nothing left to do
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
    }
}

}  // namespace kvt::net
