// SPDX-License-Identifier: Apache-2.0
// Calls a look at the card when its LookPacer says the next one is due.
#pragma once

#include <QTimer>
#include <chrono>
#include <functional>

#include "kvtcard/look_pacer.h"

namespace kvt {

// Runs on the GUI thread. The look is told when it begins and returns whether it found anything
// shown changed.
class PacedLooks final {
  public:
    using Look = std::function<bool(std::chrono::steady_clock::time_point)>;

    explicit PacedLooks(Look look);
    // Looks at once, then whenever the next look is due.
    void start();
    // For tests: the timer that brings the next look.
    const QTimer& timer() const { return timer_; }

  private:
    void lookNow();

    Look look_;
    LookPacer pacer_;
    QTimer timer_;
};

}  // namespace kvt
