// SPDX-License-Identifier: Apache-2.0
// What the worker hands on, and in which order, when the stage posts faster than it sends.
#include "kvtcard/net/output_worker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kvt::net {
namespace {

using ::testing::ElementsAreArray;

// Records "F<first slot>" and "S"; holds the first frame until released, so that the test
// can post while the worker is busy.
class Recorder {
  public:
    OutputWorker::Handlers handlers() {
        return {[this](const DmxFrame& f) { add("F" + std::to_string(f[0])); },
                [this] { add("S"); }};
    }
    void waitUntilBusy() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return busy_; });
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }
    std::vector<std::string> waitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(5), [&] { return events_.size() >= count; });
        return events_;
    }

  private:
    void add(std::string event) {
        std::unique_lock lock(mutex_);
        busy_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_; });
        events_.push_back(std::move(event));
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool busy_ = false;
    bool released_ = false;
    std::vector<std::string> events_;
};

DmxFrame frame(std::uint8_t first) {
    DmxFrame f{};
    f[0] = first;
    return f;
}

struct PostCase {
    const char* name;
    std::string posted;                // while "F0" is being sent: digits are frames, S a stop
    std::vector<std::string> handled;  // everything the handlers saw, "F0" first
};

class OutputWorkerOrder : public ::testing::TestWithParam<PostCase> {};

TEST_P(OutputWorkerOrder, KeepsOrderAndOnlyTheNewestUnsentFrame) {
    Recorder recorder;
    OutputWorker worker(recorder.handlers());
    worker.post(frame(0));
    recorder.waitUntilBusy();
    for (const char c : std::string(GetParam().posted)) {
        if (c == 'S')
            worker.postStop();
        else
            worker.post(frame(static_cast<std::uint8_t>(c - '0')));
    }
    recorder.release();
    EXPECT_THAT(recorder.waitFor(GetParam().handled.size()), ElementsAreArray(GetParam().handled));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputWorkerOrder,
    ::testing::Values(PostCase{"newestFrameWins", "123", {"F0", "F3"}},
                      PostCase{"frameThenStop", "1S", {"F0", "F1", "S"}},
                      PostCase{"stopThenFrame", "S1", {"F0", "S", "F1"}},
                      PostCase{"stopBetweenUnsentFramesIsDropped", "1S2", {"F0", "F2"}},
                      PostCase{"frameBetweenStopsIsDropped", "S1S", {"F0", "S"}},
                      PostCase{"repeatedStopsCountOnce", "SSS", {"F0", "S"}}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(OutputWorker, FramesPostedFasterThanTheLineLeaveNoCloserThanItAllows) {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<std::chrono::steady_clock::time_point, int>> sent;
    OutputWorker worker({[&](const DmxFrame& f) {
                             std::lock_guard lock(mutex);
                             sent.emplace_back(std::chrono::steady_clock::now(), f[0]);
                             changed.notify_all();
                         },
                         [] {}});
    // A stage held up, then catching up: frames 5 ms apart for 150 ms.
    for (int i = 1; i <= 30; ++i) {
        worker.post(frame(static_cast<std::uint8_t>(i)));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::unique_lock lock(mutex);
    changed.wait_for(lock, std::chrono::seconds(5), [&] { return sent.back().second == 30; });
    ASSERT_EQ(sent.back().second, 30) << "the newest frame is sent in the end";
    EXPECT_LE(sent.size(), 9u);
    for (std::size_t i = 1; i < sent.size(); ++i) {
        EXPECT_GE(sent[i].first - sent[i - 1].first, OutputWorker::kMinFrameGap) << "frame " << i;
    }
}

TEST(OutputWorker, LeavesProcessSignalsToTheThreadThatWaitsForThem) {
    // Like kvtcard: the main thread blocks the signal and takes it when it comes. Were the
    // worker open to it, the signal would go there and end the process.
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &usr1, &previous);
    pthread_sigmask(SIG_UNBLOCK, &usr1, nullptr);  // the worker is made with it open...
    OutputWorker worker({[](const DmxFrame&) {}, [] {}});
    pthread_sigmask(SIG_BLOCK, &usr1, nullptr);  // ...and the main thread closes it after
    ::kill(::getpid(), SIGUSR1);
    // Give a thread that is open to the signal the time to take it before the main thread asks.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const timespec timeout{5, 0};
    EXPECT_EQ(::sigtimedwait(&usr1, nullptr, &timeout), SIGUSR1);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace
}  // namespace kvt::net
