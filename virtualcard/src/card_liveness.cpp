// SPDX-License-Identifier: Apache-2.0
// When a beat counts as fresh: one rule for Linux and Windows alike (shared_card.h).
#include "kvtcard/shared_card.h"

namespace kvt {

bool beatIsFresh(std::int64_t beat, std::int64_t nowNs) {
    // Never subtract a junk beat: only a plausible one gets as far as its age.
    if (beat <= 0 || beat > nowNs + kBeatClockSlackNs) return false;
    return nowNs - beat < kHeartbeatStaleNs;
}

}  // namespace kvt
