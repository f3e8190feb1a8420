// SPDX-License-Identifier: Apache-2.0
// The heartbeat thread's loop (heartbeat.h).
#include "heartbeat.h"

#include <chrono>

#include "kvtcard/shared_card.h"

namespace kvt {

// Each period the loop swaps its own last beat for the current time, so a value written by anyone
// else makes the exchange fail.
bool keepBeating(CardState& card, const SleepStop& stop,
                 const std::function<bool(std::int64_t seen)>& isLoss,
                 const std::function<bool()>& stillOurs) {
    auto heartbeat = atomicField(card.heartbeatNs);
    std::int64_t mine = heartbeat.load();
    while (sleepFor(stop, std::chrono::nanoseconds(kHeartbeatPeriodNs))) {
        const std::int64_t now = monotonicNowNs();
        // A failed exchange puts the value found into mine, and isLoss judges that.
        if (!heartbeat.compare_exchange_strong(mine, now)) {
            if (isLoss(mine)) return true;
            heartbeat.store(now);
        }
        mine = now;
        if (stillOurs && !stillOurs()) return true;
    }
    return false;
}

}  // namespace kvt
