// SPDX-License-Identifier: Apache-2.0
// The one interruptible sleep of the project's threads: a thread that waits between rounds
// ends at once when it is asked to stop, never after the rest of its wait.
#pragma once

#include <chrono>
#include <stop_token>

#ifdef _WIN32
#include <atomic>
#else
#include <condition_variable>
#include <mutex>
#endif

namespace kvt {

// A stop that one thread sleeps on between its rounds and another asks for. It is made before
// that thread starts and destroyed after the thread is joined, and request() leaves it set for
// good, so neither a stop asked for before the first sleep nor one asked for while the sleeper
// wakes is lost, and no callback runs on the stopping thread while the sleeper goes on.
// Only the wait itself differs per system: a condition variable on Linux; on Windows
// WaitOnAddress on the stop's own word (or one manual-reset event where Windows has no
// WaitOnAddress), which the system waits on directly: a condition variable there is
// winpthreads' emulation, and a std::stop_callback's removal waits on libstdc++'s emulated
// atomic wait, which can miss its wake-up.
class SleepStop {
  public:
    SleepStop();
    ~SleepStop();
    SleepStop(const SleepStop&) = delete;
    SleepStop& operator=(const SleepStop&) = delete;

    // Any thread, any number of times.
    void request() noexcept;
    bool requested() const noexcept;

    // The wait alone: returns when request() was called or after about `timeout` (a system's
    // timer may end it a little early or late; sleepFor keeps to the time).
    void waitFor(std::chrono::nanoseconds timeout) const noexcept;

  private:
#ifdef _WIN32
    std::atomic<bool> requested_{false};  // the word WaitOnAddress waits on
    void* event_;  // a HANDLE, only without WaitOnAddress; null then if none could be made
#else
    mutable std::mutex mutex_;
    mutable std::condition_variable wake_;
    bool requested_ = false;
#endif
};

// Sleeps for `duration`, or until a stop is requested on `stop`, whichever comes first. Returns
// true when the whole time passed, false when a stop was requested (also before the call).
bool sleepFor(const SleepStop& stop, std::chrono::nanoseconds duration);

// The same for a std::jthread's stop token: its request is passed on to a stop of the call's own.
bool sleepFor(std::stop_token stop, std::chrono::nanoseconds duration);

}  // namespace kvt
