// SPDX-License-Identifier: Apache-2.0
// The heartbeat thread's loop (heartbeat.h).
#include "heartbeat.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "kvtcard/shared_card.h"

namespace kvt {

bool keepBeating(CardState& card, std::stop_token stop,
                 const std::function<bool(std::int64_t seen)>& isLoss,
                 const std::function<bool()>& stillOurs) {
    auto heartbeat = atomicField(card.heartbeatNs);
    std::int64_t mine = heartbeat.load();
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // Returns true only once a stop is requested; otherwise after each period.
    while (!wake.wait_for(lock, stop, std::chrono::nanoseconds(kHeartbeatPeriodNs),
                          [&stop] { return stop.stop_requested(); })) {
        const std::int64_t now = monotonicNowNs();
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
