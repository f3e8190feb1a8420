// SPDX-License-Identifier: Apache-2.0
// Windows has no signals to block: console events reach a handler thread of their own.
#include <utility>

#include "kvtcard/net/quiet_thread.h"

namespace kvt::net {

std::jthread threadWithSignalsBlocked(std::function<void(std::stop_token)> body) {
    return std::jthread(std::move(body));
}

std::jthread threadWithSignalsBlocked(std::function<void()> body) {
    return std::jthread(std::move(body));
}

}  // namespace kvt::net
