// SPDX-License-Identifier: Apache-2.0
// One monotonic clock for every process that maps a card: beats and pending stops compare across
// processes.
#pragma once

#include <cstdint>

namespace kvt {

// CLOCK_MONOTONIC in nanoseconds, read through the vDSO (QueryPerformanceCounter on Windows).
std::int64_t monotonicNowNs();

}  // namespace kvt
