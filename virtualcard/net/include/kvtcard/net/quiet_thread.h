// Threads of the network outputs: they never take the process's signals.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <thread>
#include <utility>

namespace kvt::net {

// Signals are the main thread's business (kvtcard ends the card cleanly on SIGTERM through a
// signalfd): an output thread that could take one would let it end the process untidily. A
// thread inherits its mask, so block everything while it is made.
template <typename Body>
std::jthread threadWithSignalsBlocked(Body body) {
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    std::jthread thread(std::move(body));
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return thread;
}

}  // namespace kvt::net
