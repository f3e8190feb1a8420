// SPDX-License-Identifier: Apache-2.0
// Waking the card's output stage: an event count on the card's shared header, with the futex on
// Linux and the card's named event on Windows as the way to sleep and to wake.
//
// An access that changes what the stage watches bumps CardState::wakeSequence and makes the
// wake system call only when the stage sleeps and has asked for that kind of event in
// CardState::stageWaiting. The stage reads the sequence before it looks at the card, announces
// what it waits for, and sleeps only while the sequence still holds the value it read, so no
// event between its look and its sleep is lost. Byte writes and reads never come here.
#pragma once

#include <cstdint>
#include <optional>

#include "kvtcard/card_state.h"

namespace kvt {

// Bits of CardState::stageWaiting: what a sleeping stage wants to be woken for.
namespace wake {
// Output is started (a read of base+3), or runs again (a late base+1 took a timed-out stop back).
// The one event a stage sleeps for: a running stage wakes for its frames and times a pending
// stop out from CardState::stopPendingSinceNs when its next frame is due, so a stop costs the
// desk's tick no system call.
inline constexpr std::uint32_t kOnRun = 1u << 0;
}  // namespace wake

// Wakes a stage sleeping on the card. The futex and the card's event are the real ones; tests
// count with their own.
class StageWaker {
  public:
    virtual ~StageWaker() = default;
    virtual void wake(CardState& card) = 0;
};

// Both ends of the wake-up: the stage sleeps through this, accesses wake it through the same
// mechanism (in another process, through their own StageWaker on it).
class StageSleeper : public StageWaker {
  public:
    // Sleeps until a wake or until `deadlineNs` (steady_clock nanoseconds; none = no deadline).
    // May return early. `seen` is the wakeSequence the caller found unchanged just before.
    virtual void waitForWake(CardState& card, std::uint32_t seen,
                             std::optional<std::int64_t> deadlineNs) = 0;
};

#ifndef _WIN32
// FUTEX_WAKE and FUTEX_WAIT on the card's wakeSequence, for every process that maps the card.
StageSleeper& futexStageWaker();
#endif

// After an access changed what the stage looks at (a pending stop began or ended) in a way no
// sleeping stage waits for: only the sequence moves, so that a stage about to sleep looks again.
inline void noteStageChange(CardState& card) {
    atomicField(card.wakeSequence).fetch_add(1, std::memory_order_seq_cst);
}

// After an access changed the card's state in the way `event` (a wake:: bit) names.
inline void signalStage(CardState& card, std::uint32_t event, StageWaker& waker) {
    // Both sequentially consistent: either the stage sees the new sequence before it sleeps, or
    // this sees its waiting word and wakes it.
    atomicField(card.wakeSequence).fetch_add(1, std::memory_order_seq_cst);
    if ((atomicField(card.stageWaiting).load(std::memory_order_seq_cst) & event) != 0) {
        waker.wake(card);
    }
}

// The stage's side. Says in stageWaiting what it waits for (`wanted`, wake:: bits), then sleeps
// while wakeSequence still holds `seen` (read before the stage last looked at the card), until a
// wake or until `deadlineNs` (steady_clock nanoseconds, CLOCK_MONOTONIC on Linux; none = no
// deadline). Returns whether it slept at all: false when the sequence had already moved on. It may
// also return early (a signal); the caller looks at the card again either way.
inline bool sleepOnCard(CardState& card, std::uint32_t seen, std::uint32_t wanted,
                        std::optional<std::int64_t> deadlineNs, StageSleeper& sleeper) {
    auto waiting = atomicField(card.stageWaiting);
    // Sequentially consistent with signalStage: a bump after the load below finds `wanted` and
    // wakes the mechanism, which remembers the wake (the futex compares the word, the event stays
    // set), so no start between this look and the sleep is lost.
    waiting.store(wanted, std::memory_order_seq_cst);
    bool slept = false;
    if (atomicField(card.wakeSequence).load(std::memory_order_seq_cst) == seen) {
        sleeper.waitForWake(card, seen, deadlineNs);
        slept = true;
    }
    waiting.store(0, std::memory_order_relaxed);
    return slept;
}

}  // namespace kvt
