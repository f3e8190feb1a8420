// SPDX-License-Identifier: Apache-2.0
// The card's state as the page and the JSON API show it, and what changed between two looks.
#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

#include "kvtcard/card_snapshot.h"

namespace kvt::web {

using Json = nlohmann::json;
using SteadyTime = std::chrono::steady_clock::time_point;

// Frames per second over the last second or more of looks.
class FrameRate {
  public:
    double update(std::uint64_t frames, SteadyTime now);

  private:
    bool started_ = false;
    std::uint64_t frames_ = 0;
    SteadyTime since_{};
    double rate_ = 0;
};

// Every field: base, typeCode, running, frames, fps, firmware, parameters, outputs, reach
// (a sentence when nothing can reach a fixture, else ""), slots (512 values, channel 1 first).
Json cardStateJson(const CardSnapshot& s, double fps);

// Follows one browser's picture of the card. The first message holds every field; later ones
// only what changed: single channels as "slotChanges" ([[channel, value], ...]), or all "slots"
// when many changed. The frame counter and rate go at most every kCounterInterval, as the
// monitor shows them.
class CardViewTracker {
  public:
    static constexpr std::chrono::milliseconds kCounterInterval{250};
    static constexpr std::size_t kMaxSlotChanges = 128;

    struct Message {
        Json body;
        bool changed = false;  // something other than the counter changed (LookPacer's sense)
    };

    // nullopt when nothing is to be sent.
    std::optional<Message> next(const CardSnapshot& s, SteadyTime now);
    // Starts over: the next message holds every field again.
    void reset() { shown_.reset(); }

  private:
    std::optional<CardSnapshot> shown_;
    FrameRate rate_;
    SteadyTime framesSentAt_{};
    double fpsSent_ = 0;
};

}  // namespace kvt::web
