// SPDX-License-Identifier: Apache-2.0
// The card's clock on Windows: the performance counter, one for the whole machine.
#include <windows.h>

#include "kvtcard/monotonic_clock.h"

namespace kvt {

std::int64_t monotonicNowNs() {
    static const std::int64_t frequency = [] {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return static_cast<std::int64_t>(f.QuadPart);
    }();
    LARGE_INTEGER counter;
    ::QueryPerformanceCounter(&counter);
    const std::int64_t ticks = counter.QuadPart;
    // In two parts: ticks * 1e9 alone would overflow after some minutes of uptime.
    return ticks / frequency * 1'000'000'000 + ticks % frequency * 1'000'000'000 / frequency;
}

}  // namespace kvt
