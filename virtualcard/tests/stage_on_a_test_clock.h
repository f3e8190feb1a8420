// SPDX-License-Identifier: Apache-2.0
// The real output stage on a card in plain memory, driven on a clock of the test's own: it looks
// at the card when its deadline comes or when an access wakes it as the futex would, and not
// otherwise, as the real thread sleeps. So what a stage misses while it sleeps, a test sees.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "kvtcard/card_wake.h"
#include "kvtcard/output_stage.h"
#include "kvtcard/virtual_card_ports.h"

namespace kvt {

class StageOnATestClock {
  public:
    using Nanoseconds = std::chrono::nanoseconds;

    // An access by a program at `at` on the test clock.
    struct Access {
        Nanoseconds at;
        std::function<void(StageOnATestClock&)> act;
    };

    explicit StageOnATestClock(OnStop onStop = OnStop::Release) : stage_(*card_, onStop, clocks()) {
        resetCard(*card_, 128);
    }

    void addOutput(std::unique_ptr<DmxOutput> output) { stage_.addOutput(std::move(output)); }

    // The time on the test clock; an output may move it on to stand for a send that takes long.
    Nanoseconds now() const { return now_; }
    void advance(Nanoseconds by) { now_ += by; }

    // The accesses programs make.
    void start() { (void)ports_.in(3); }
    // vbDMXStop with nothing after it: a stop once no base+1 write follows within 3 ms.
    void stop() {
        ports_.out(0, 0x00);
        // The access leaves its time on the card's clock, which here is the test's.
        atomicField(card_->stopPendingSinceNs).store(cardNowNs(), std::memory_order_relaxed);
    }
    // The desk's 50 ms tick: stop, the channels written (channel 1 gets `value`), start.
    void deskTick(std::uint8_t value) {
        ports_.out(0, 0x00);
        for (std::uint16_t c = 0; c < 6; ++c)
            ports_.writeAt(0, static_cast<std::uint16_t>(kFirstSlotAddress + c), value);
        (void)ports_.in(3);
    }

    // Runs the stage from now until `until`, with `accesses` (in time order) at their times.
    void run(const std::vector<Access>& accesses, Nanoseconds until) {
        auto sleep = stage_.look();
        std::size_t next = 0;
        for (int looks = 0; looks < 1'000'000; ++looks) {
            const Nanoseconds deadline = sleep.deadline == FrameScheduler::TimePoint::max()
                                             ? until
                                             : sleep.deadline - kOrigin;
            if (next < accesses.size() && accesses[next].at <= deadline) {
                if (accesses[next].at >= until) return;
                now_ = std::max(now_, accesses[next].at);
                // Asleep, the stage has said what it wants to be woken for.
                atomicField(card_->stageWaiting).store(sleep.wanted);
                waker_.woken = false;
                accesses[next++].act(*this);
                atomicField(card_->stageWaiting).store(0);
                if (waker_.woken) sleep = stage_.look();
                continue;
            }
            if (deadline >= until) {
                now_ = until;
                return;
            }
            now_ = std::max(now_, deadline);
            sleep = stage_.look();
        }
        ADD_FAILURE() << "the stage keeps looking without its clock moving on";
    }

  private:
    struct Waker final : StageWaker {
        void wake(CardState&) override { woken = true; }
        bool woken = false;
    };

    static constexpr auto kOrigin = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    std::int64_t cardNowNs() const {
        return std::chrono::duration_cast<Nanoseconds>((kOrigin + now_).time_since_epoch()).count();
    }
    StageClocks clocks() {
        return {[this] { return kOrigin + now_; }, [this] { return cardNowNs(); }};
    }

    Nanoseconds now_{0};
    Waker waker_;
    std::unique_ptr<CardState> card_ = std::make_unique<CardState>();
    VirtualCardPorts ports_{*card_, waker_};
    OutputStage stage_;
};

}  // namespace kvt
