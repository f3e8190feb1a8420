// SPDX-License-Identifier: Apache-2.0
// The card's clock on Linux: CLOCK_MONOTONIC, the futex's clock too.
#include <time.h>

#include "kvtcard/monotonic_clock.h"

namespace kvt {

std::int64_t monotonicNowNs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace kvt
