// SPDX-License-Identifier: Apache-2.0
// A thread made with every signal blocked, which it keeps.
#include <pthread.h>
#include <signal.h>

#include <utility>

#include "kvtcard/net/quiet_thread.h"

namespace kvt::net {
namespace {

template <typename Body>
std::jthread madeWithSignalsBlocked(Body body) {
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    std::jthread thread(std::move(body));
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return thread;
}

}  // namespace

std::jthread threadWithSignalsBlocked(std::function<void(std::stop_token)> body) {
    return madeWithSignalsBlocked(std::move(body));
}

std::jthread threadWithSignalsBlocked(std::function<void()> body) {
    return madeWithSignalsBlocked(std::move(body));
}

}  // namespace kvt::net
