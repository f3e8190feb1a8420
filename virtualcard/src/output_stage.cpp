// The output stage's polling loop.
#include "kvtcard/output_stage.h"

#ifdef __linux__
#include <sys/prctl.h>
#endif

#include "kvtcard/virtual_card_ports.h"

namespace kvt {

void OutputStage::addOutput(std::unique_ptr<DmxOutput> output) {
    std::lock_guard lock(mutex_);
    outputs_.push_back(std::move(output));
}

std::vector<OutputInfo> OutputStage::outputs() const {
    std::lock_guard lock(mutex_);
    std::vector<OutputInfo> list;
    list.reserve(outputs_.size());
    for (const auto& output : outputs_) {
        list.push_back({output->protocol(), output->target(), output->status()});
    }
    return list;
}

void OutputStage::start() {
    if (thread_.joinable()) return;
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

void OutputStage::stop() {
    if (!thread_.joinable()) return;
    thread_.request_stop();
    thread_.join();
}

void OutputStage::run(std::stop_token stop) {
    // Wake on time: the default 50 us slack would eat a tenth of the half-millisecond poll.
#ifdef __linux__
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
    FrameScheduler scheduler;
    while (!stop.stop_requested()) {
        const auto now = std::chrono::steady_clock::now();
        checkLoneStop(now);
        // Acquire on starts: the slots written before a start are visible in its frame.
        const std::uint64_t starts = atomicField(card_.starts).load(std::memory_order_acquire);
        const FrameDecision decision = scheduler.poll(now, outputRunning(card_), starts);
        if (decision.sendFrame) sendFrame();
        if (decision.tellStopped) tellStopped();
#ifdef _WIN32
        // Windows sleeps in whole milliseconds (kvtcard.exe asks for 1 ms timer steps): a shorter
        // sleep returns at once, and the stage would spin on a core.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
#else
        std::this_thread::sleep_until(now + kPollPeriod);
#endif
    }
}

void OutputStage::checkLoneStop(FrameScheduler::TimePoint now) {
    const std::uint64_t word = atomicField(card_.control).load(std::memory_order_acquire);
    if ((word & control::kStopPending) == 0) {
        watchingStop_ = false;
        return;
    }
    const std::uint32_t sequence = control::sequence(word);
    if (!watchingStop_ || sequence != watchedStop_) {
        watchingStop_ = true;
        watchedStop_ = sequence;
        watchedSince_ = now;
    } else if (now - watchedSince_ >= kLoneStopAfter) {
        resolveLoneStop(card_, sequence);
        watchingStop_ = false;
    }
}

void OutputStage::sendFrame() {
    for (std::size_t i = 0; i < kDmxSlots; ++i) {
        frame_[i] = readMemory(card_, static_cast<std::uint16_t>(kFirstSlotAddress + i));
    }
    atomicField(card_.frames).fetch_add(1, std::memory_order_relaxed);
    std::lock_guard lock(mutex_);
    for (const auto& output : outputs_) output->sendFrame(frame_);
}

void OutputStage::tellStopped() {
    std::lock_guard lock(mutex_);
    for (const auto& output : outputs_) output->outputStopped();
}

}  // namespace kvt
