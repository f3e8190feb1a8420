// SPDX-License-Identifier: Apache-2.0
// The heartbeat thread's loop, the same on Linux and Windows; what a beat that is not its own
// means differs between them and is passed in.
#pragma once

#include <cstdint>
#include <functional>

#include "kvt/sleep_for.h"
#include "kvtcard/card_state.h"

namespace kvt {

// Writes the time into the card's beat every kHeartbeatPeriodNs until a stop is requested.
// When the beat holds something this loop did not write, isLoss(thatValue) says whether the
// card has been taken over: then returns true at once; else the beat is written anew.
// After each beat, stillOurs (when given) looks after what else the card needs; its false is
// the loss, too. Returns false after a stop.
bool keepBeating(CardState& card, const SleepStop& stop,
                 const std::function<bool(std::int64_t seen)>& isLoss,
                 const std::function<bool()>& stillOurs = {});

}  // namespace kvt
