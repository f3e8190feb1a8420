// SPDX-License-Identifier: Apache-2.0
// One single-shot timer, armed anew after each look for the time the pacer names.
#include "paced_looks.h"

#include <algorithm>
#include <utility>

namespace kvt {

PacedLooks::PacedLooks(Look look) : look_(std::move(look)) {
    timer_.setSingleShot(true);
    // A coarse timer may fire up to 5 % early: looks would come closer than the pacer allows,
    // and the frame counter, due every quarter second, would miss every other quiet look.
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { lookNow(); });
}

void PacedLooks::start() { lookNow(); }

void PacedLooks::lookNow() {
    const auto began = std::chrono::steady_clock::now();
    const auto due = pacer_.looked(began, look_(began));
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
    timer_.start(std::max(left, std::chrono::milliseconds::zero()));
}

}  // namespace kvt
