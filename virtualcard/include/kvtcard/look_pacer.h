// SPDX-License-Identifier: Apache-2.0
// How often the card's monitor looks at the card: seldom while nothing changes, often while
// something does.
#pragma once

#include <chrono>

namespace kvt {

// Pure timing logic; the time is any monotonic clock. A quiet card is looked at every
// kQuietInterval, so a first change shows within that. A look that finds a change makes the
// monitor look every kLivelyInterval (25 looks a second, never more) until kLivelySpell has
// passed without a change: a fader being moved is followed smoothly, and a card left alone
// costs four wake-ups a second.
class LookPacer {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;
    static constexpr std::chrono::milliseconds kQuietInterval{250};
    static constexpr std::chrono::milliseconds kLivelyInterval{40};
    static constexpr std::chrono::milliseconds kLivelySpell{2000};

    // Told after each look, with the time the look began and whether it found anything shown
    // changed; returns when the next look is due.
    TimePoint looked(TimePoint at, bool changed);

  private:
    bool changedOnce_ = false;
    TimePoint lastChange_{};
};

}  // namespace kvt
