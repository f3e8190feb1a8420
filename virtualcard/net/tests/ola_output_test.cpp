// SPDX-License-Identifier: Apache-2.0
// The OLA output on a recording connection: olad missing at start, olad going and coming back.
#include "kvtcard/net/ola_output.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "recording_udp_sender.h"

namespace kvt::net {
namespace {

using testing::eventually;
using testing::LogRecord;

// A stand-in olad the test switches on and off.
struct OladRecord {
    // Guards the fields below, which the test and the output's connection may use from different
    // threads. Reading received directly, as some tests do, needs it as well.
    std::mutex mutex;
    bool running = false;
    // Kept apart from running: when olad comes back this stays false until connect() is called, so
    // send() goes on failing until the output reconnects.
    bool connected = false;
    // Counts failed attempts too.
    int connects = 0;
    std::vector<std::pair<std::uint32_t, std::uint8_t>> received;  // universe, slot 1

    void setRunning(bool on) {
        std::lock_guard lock(mutex);
        running = on;
        if (!on) connected = false;  // olad ended: the connection is gone
    }
    std::size_t receivedCount() {
        std::lock_guard lock(mutex);
        return received.size();
    }
};

class RecordingOlaConnection final : public OlaConnection {
  public:
    // The output owns the connection but the record belongs to the test, so each test declares the
    // record before the output and it outlives the connection.
    explicit RecordingOlaConnection(OladRecord& olad) : olad_(olad) {}
    bool connect() override {
        std::lock_guard lock(olad_.mutex);
        ++olad_.connects;
        olad_.connected = olad_.running;
        return olad_.connected;
    }
    bool send(std::uint32_t universe, const DmxFrame& slots) override {
        std::lock_guard lock(olad_.mutex);
        // The only sign of a lost olad that the output gets; the frame is not recorded.
        if (!olad_.connected) return false;
        olad_.received.emplace_back(universe, slots[0]);
        return true;
    }
    // Leaves running alone, so a later connect() can succeed.
    void close() override {
        std::lock_guard lock(olad_.mutex);
        olad_.connected = false;
    }

  private:
    OladRecord& olad_;
};

DmxFrame frameOf(std::uint8_t value) {
    DmxFrame f{};
    f[0] = value;
    return f;
}

// Sends frames until olad has received `count` of them in all, or 5 s pass.
bool sendUntilReceived(OlaOutput& out, OladRecord& olad, std::size_t count, std::uint8_t value) {
    // Each poll sends a new frame, because frames sent while there is no connection are lost. The
    // count covers the whole record, so a caller who wants a new frame asks for the present count
    // plus one.
    return eventually([&] {
        out.sendFrame(frameOf(value));
        return olad.receivedCount() >= count;
    });
}

TEST(OlaOutput, SaysAtStartThatOladIsNotRunningAndConnectsWhenItComes) {
    OladRecord olad;
    LogRecord log;
    // An interval of 0 lets the output try again at once, so the test need not wait between
    // attempts.
    OlaOutput out({.universe = 7, .rpcPort = 9010, .retryInterval = std::chrono::milliseconds(0)},
                  std::make_unique<RecordingOlaConnection>(olad), log.sink());
    EXPECT_EQ(out.status().state, OutputState::Error) << "known before the first frame";
    EXPECT_EQ(out.status().detail, "olad läuft nicht (keine Verbindung zu 127.0.0.1:9010)");
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(out.target(), "olad 127.0.0.1:9010, Universum 7");

    olad.setRunning(true);
    ASSERT_TRUE(sendUntilReceived(out, olad, 1, 42));
    {
        std::lock_guard lock(olad.mutex);
        EXPECT_EQ(olad.received[0], (std::pair<std::uint32_t, std::uint8_t>{7, 42}));
    }
    EXPECT_TRUE(eventually([&] { return out.status().state == OutputState::Sending; }));
}

TEST(OlaOutput, ReportsALostOladAndReconnectsWhenItIsBack) {
    OladRecord olad;
    olad.setRunning(true);
    LogRecord log;
    OlaOutput out({.universe = 1, .rpcPort = 9010, .retryInterval = std::chrono::milliseconds(0)},
                  std::make_unique<RecordingOlaConnection>(olad), log.sink());
    ASSERT_TRUE(sendUntilReceived(out, olad, 1, 1));

    olad.setRunning(false);
    // Frames have to keep flowing here, since the loss shows only when a send fails. With running
    // false the reconnects fail too, so the error state lasts.
    ASSERT_TRUE(eventually([&] {
        out.sendFrame(frameOf(2));
        return out.status().state == OutputState::Error;
    }));
    olad.setRunning(true);
    // Frames from before the loss are still in the record; only one beyond this count proves the
    // new connection.
    const std::size_t before = olad.receivedCount();
    ASSERT_TRUE(sendUntilReceived(out, olad, before + 1, 3));
    EXPECT_TRUE(eventually([&] { return out.status().state == OutputState::Sending; }));
    EXPECT_GE(log.lines().size(), 2u);
    EXPECT_EQ(log.lines().back(), "OLA Universum 1: sendet wieder");
}

TEST(OlaOutput, WaitsTheRetryIntervalBetweenConnectAttempts) {
    OladRecord olad;
    LogRecord log;
    // An hour cannot pass during the test, so the attempt made at construction has to remain the
    // only one.
    OlaOutput out({.universe = 1, .rpcPort = 9010, .retryInterval = std::chrono::hours(1)},
                  std::make_unique<RecordingOlaConnection>(olad), log.sink());
    for (int i = 0; i < 100; ++i) out.sendFrame(frameOf(1));
    olad.setRunning(true);
    for (int i = 0; i < 100; ++i) out.sendFrame(frameOf(1));
    // Gives a sending thread time to make a wrong second attempt before the attempts are counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::lock_guard lock(olad.mutex);
    EXPECT_EQ(olad.connects, 1) << "a missing olad must not be hammered at the frame rate";
}

}  // namespace
}  // namespace kvt::net
