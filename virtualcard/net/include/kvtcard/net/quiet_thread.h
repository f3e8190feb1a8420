// SPDX-License-Identifier: Apache-2.0
// Threads of the network outputs: they never take the process's signals.
#pragma once

#ifndef _WIN32
#include <pthread.h>
#include <signal.h>
#endif

#include <thread>
#include <utility>

namespace kvt::net {

// Signals are the main thread's business (kvtcard ends the card cleanly on SIGTERM through a
// signalfd): an output thread that could take one would let it end the process untidily. A
// thread inherits its mask, so block everything while it is made.
template <typename Body>
std::jthread threadWithSignalsBlocked(Body body) {
#ifdef _WIN32
    // Console events reach a handler thread of their own: there is nothing to block.
    return std::jthread(std::move(body));
#else
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    std::jthread thread(std::move(body));
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return thread;
#endif
}

}  // namespace kvt::net
