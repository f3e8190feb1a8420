// SPDX-License-Identifier: Apache-2.0
// The output stage's thread: look at the card, send what is due, sleep until the next thing.
#include "kvtcard/output_stage.h"

#include <algorithm>
#include <optional>

#include "kvtcard/card_wake.h"
#include "kvtcard/monotonic_clock.h"
#include "kvtcard/virtual_card_ports.h"

namespace kvt {

void OutputStage::addOutput(std::unique_ptr<DmxOutput> output) {
    std::lock_guard lock(mutex_);
    outputs_.push_back(std::move(output));
}

void OutputStage::replaceOutputs(std::vector<std::unique_ptr<DmxOutput>> outputs) {
    {
        // The list's lock first: no question is being asked of the old outputs once it is held,
        // and the stage's lock only for the swap, so a frame waits no longer than a swap.
        std::unique_lock list(listMutex_);
        std::lock_guard lock(mutex_);
        outputs_.swap(outputs);
        replaced_.fetch_add(1, std::memory_order_release);
    }
    // The old ones go here, on the caller's thread: an output may join threads of its own.
    outputs.clear();
}

OutputStage::OutputList OutputStage::outputList() const {
    // Outputs go only in replaceOutputs, which waits for this shared hold: the pointers stay
    // valid while it lasts, and the monitor's questions (a target may ask the system for its
    // interfaces) never hold up a frame, which takes the stage's lock alone.
    OutputList list{std::shared_lock(listMutex_), {}};
    std::lock_guard lock(mutex_);
    list.outputs.reserve(outputs_.size());
    for (const auto& output : outputs_) list.outputs.push_back(output.get());
    return list;
}

std::vector<OutputInfo> OutputStage::outputs() const {
    std::vector<OutputInfo> list;
    const OutputList held = outputList();
    for (const DmxOutput* output : held.outputs) {
        list.push_back(
            {output->protocol(), output->target(), output->status(), output->interfaceUsed()});
    }
    return list;
}

std::vector<OutputStatus> OutputStage::outputStatuses() const {
    std::vector<OutputStatus> list;
    const OutputList held = outputList();
    for (const DmxOutput* output : held.outputs) list.push_back(output->status());
    return list;
}

void OutputStage::start() {
    if (thread_.joinable()) return;
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

void OutputStage::stop() {
    if (!thread_.joinable()) return;
    thread_.request_stop();
    // Bumped after the request: a thread that reads the new sequence also sees the request, and
    // one that read the old sequence is woken from its sleep (the event, or the futex compares).
    // Not a std::stop_callback: its removal waits on a semaphore that mingw's libstdc++ may never
    // wake when the callback is still running on this thread.
    atomicField(card_.wakeSequence).fetch_add(1, std::memory_order_seq_cst);
    sleeper_.wake(card_);
    thread_.join();
}

StageClocks StageClocks::real() {
    return {[] { return std::chrono::steady_clock::now(); }, &monotonicNowNs};
}

void OutputStage::run(std::stop_token stop) {
    while (!stop.stop_requested()) {
        const Sleep until = look();
        // After look() read the sequence: stop() requests before it bumps, so a sequence that
        // holds its bump comes with the request, and an older one ends the sleep.
        if (stop.stop_requested()) break;
        sleep(until);
    }
}

OutputStage::Sleep OutputStage::look() {
    Sleep until;
    // Read before looking at the card: an access after this point ends the sleep that follows.
    until.seen = atomicField(card_.wakeSequence).load(std::memory_order_seq_cst);
    const auto now = clocks_.now();
    checkLoneStop(now);
    // Acquire on starts: the slots written before a start are visible in its frame.
    const std::uint64_t starts = atomicField(card_.starts).load(std::memory_order_acquire);
    const bool running = outputRunning(card_);
    const FrameDecision decision = scheduler_.poll(now, running, starts);
    if (decision.sendFrame || decision.keepAlive) {
        sendFrame(decision.sendFrame);
        scheduler_.frameLeft(clocks_.now());
    }
    if (decision.tellStopped) tellStopped();
    until.deadline = scheduler_.nextDeadline();
    if (watchingStop_) until.deadline = std::min(until.deadline, watchedSince_ + kLoneStopAfter);
    // While output runs, the thread wakes for its frames alone: a start changes nothing of their
    // slots, and a new pending stop is looked at by the next frame, timed from when it was
    // written. So the desk's tick (stop, writes, start) costs neither it nor the stage a system
    // call. While stopped, only a start needs the thread.
    until.wanted = scheduler_.wakeForStart() ? wake::kOnRun : 0;
    return until;
}

void OutputStage::sleep(const Sleep& until) {
    std::optional<std::int64_t> deadlineNs;
    if (until.deadline != FrameScheduler::TimePoint::max()) {
        // steady_clock is CLOCK_MONOTONIC, the futex's clock; the event's wait takes the same.
        deadlineNs =
            std::chrono::duration_cast<std::chrono::nanoseconds>(until.deadline.time_since_epoch())
                .count();
    }
    if (sleepOnCard(card_, until.seen, until.wanted, deadlineNs, sleeper_)) {
        wakeUps_.fetch_add(1, std::memory_order_relaxed);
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
    }
    // Written before the control word by the access that began the stop. Any process of the user
    // may write the header: a time from the future counts as now, so the stage's own watch still
    // ends the stop.
    const std::int64_t sinceNs =
        atomicField(card_.stopPendingSinceNs).load(std::memory_order_relaxed);
    const auto age = std::chrono::nanoseconds(
        std::clamp<std::int64_t>(clocks_.cardNowNs() - sinceNs, 0, kLoneStopAfter.count()));
    watchedSince_ = std::min(watchedSince_, now - age);
    if (now - watchedSince_ >= kLoneStopAfter) {
        resolveLoneStop(card_, sequence);
        watchingStop_ = false;
    }
}

void OutputStage::sendFrame(bool formAnew) {
    // A keep-alive repeats the frame that left last, not what the card holds now: the look the
    // rig holds is the one it had when output stopped.
    if (formAnew) {
        for (std::size_t i = 0; i < kDmxSlots; ++i) {
            frame_[i] = readMemory(card_, static_cast<std::uint16_t>(kFirstSlotAddress + i));
        }
        atomicField(card_.frames).fetch_add(1, std::memory_order_relaxed);
    }
    // Every output's packet of one frame leaves in one go, one after the other, with nothing
    // else in between.
    std::lock_guard lock(mutex_);
    for (const auto& output : outputs_) output->sendFrame(frame_);
}

void OutputStage::tellStopped() {
    std::lock_guard lock(mutex_);
    for (const auto& output : outputs_) output->outputStopped();
}

}  // namespace kvt
