// SPDX-License-Identifier: Apache-2.0
// The run-time error report a call ends with, or "" when it ends normally.
#pragma once

#include <functional>
#include <string>

#include "tolva6/runtime_error.h"

namespace tolva6::testing {

inline std::string errorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const RuntimeError& error) {
        return error.reportLine();
    }
    return "";
}

}  // namespace tolva6::testing
