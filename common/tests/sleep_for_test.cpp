// SPDX-License-Identifier: Apache-2.0
// sleepFor ends at a stop, however long it was asked to sleep, and sleeps its time otherwise.
#include "kvt/sleep_for.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace kvt {
namespace {

using namespace std::chrono_literals;

TEST(SleepFor, SleepsItsTimeWithoutAStop) {
    std::stop_source source;
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(sleepFor(source.get_token(), 20ms));
    EXPECT_GE(std::chrono::steady_clock::now() - before, 20ms);
}

TEST(SleepFor, AStopRequestedBeforeEndsItAtOnce) {
    std::stop_source source;
    source.request_stop();
    EXPECT_FALSE(sleepFor(source.get_token(), 1h));
}

TEST(SleepFor, AStopDuringTheSleepEndsIt) {
    std::atomic<bool> slept{true};
    std::jthread sleeper([&](std::stop_token stop) { slept = sleepFor(stop, 1h); });
    std::this_thread::sleep_for(20ms);
    sleeper.request_stop();
    sleeper.join();  // an hour, were the stop missed
    EXPECT_FALSE(slept);
}

TEST(SleepStop, ARequestBeforeTheSleepIsKept) {
    SleepStop stop;
    stop.request();
    stop.request();  // twice is once
    EXPECT_TRUE(stop.requested());
    EXPECT_FALSE(sleepFor(stop, 1h));
}

TEST(SleepStop, SleepsItsWholeTimeThoughTheWaitEndsEarly) {
    SleepStop stop;
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(sleepFor(stop, 25ms));
    EXPECT_GE(std::chrono::steady_clock::now() - before, 25ms);
    EXPECT_FALSE(stop.requested());
}

// The heartbeat's life many times over: a thread beating on its stop, stopped at any moment
// (before its first sleep, while it sleeps, while it wakes) and joined. A lost or stuck stop
// would leave a join waiting for a sleep of an hour.
TEST(SleepStop, EveryStopOfASleepingThreadEndsIt) {
    for (int round = 0; round < 500; ++round) {
        SleepStop stop;
        std::thread beating([&stop, round] {
            while (sleepFor(stop, round % 2 == 0 ? 1h : 100us)) {
            }
        });
        if (round % 3 == 1) std::this_thread::sleep_for(std::chrono::microseconds(round % 200));
        stop.request();
        beating.join();
    }
}

}  // namespace
}  // namespace kvt
