// SPDX-License-Identifier: Apache-2.0
// Waiting for what another thread or process brings about after its last visible side effect.
#pragma once

#include <chrono>
#include <functional>

namespace kvt::testing {

// Polls condition every few milliseconds for up to limit; true as soon as it holds. The last
// look comes after the limit, so a condition met just in time still counts.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::seconds(5));

}  // namespace kvt::testing
