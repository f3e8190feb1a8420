// SPDX-License-Identifier: Apache-2.0
// Threads of the network outputs: they never take the process's signals.
#pragma once

#include <functional>
#include <stop_token>
#include <thread>

namespace kvt::net {

// Signals are the main thread's business (kvtcard ends the card cleanly on SIGTERM through a
// signalfd): an output thread that could take one would let it end the process untidily. A
// thread inherits its mask, so on Linux everything is blocked while it is made
// (quiet_thread_linux.cpp); on Windows console events reach a handler thread of their own and
// there is nothing to block (quiet_thread_win32.cpp).
std::jthread threadWithSignalsBlocked(std::function<void(std::stop_token)> body);
std::jthread threadWithSignalsBlocked(std::function<void()> body);

}  // namespace kvt::net
