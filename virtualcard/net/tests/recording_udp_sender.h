// SPDX-License-Identifier: Apache-2.0
// A UdpSender for tests: records every datagram and the thread that sent it, and can fail sends on
// request.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kvt/testing/eventually.h"
#include "kvtcard/net/address_lookup.h"
#include "kvtcard/net/status_cell.h"
#include "kvtcard/net/udp_sender.h"

namespace kvt::net::testing {

struct Datagram {
    Ipv4Endpoint to;
    std::vector<std::uint8_t> bytes;
    std::thread::id from;
};

// Shared between the test and the output that owns the sender.
struct UdpRecord {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Datagram> sent;
    std::size_t attempts = 0;            // sends tried, failed ones included
    std::error_code failWith;            // every send fails with this while it is set
    std::vector<std::string> sendsFrom;  // each sendFrom(): the interface's name, "" for none

    // Waits (up to 5 s) until `count` datagrams were recorded; false when they never came.
    bool waitFor(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5),
                                [&] { return sent.size() >= count; });
    }
    bool waitForAttempts(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return attempts >= count; });
    }
    void failSendsWith(std::error_code error) {
        std::lock_guard lock(mutex);
        failWith = error;
    }
    std::vector<Datagram> snapshot() {
        std::lock_guard lock(mutex);
        return sent;
    }
};

class RecordingUdpSender final : public UdpSender {
  public:
    explicit RecordingUdpSender(UdpRecord& record) : record_(record) {}

    std::error_code sendTo(const Ipv4Endpoint& to, std::span<const std::uint8_t> data) override {
        std::unique_lock lock(record_.mutex);
        ++record_.attempts;
        record_.changed.notify_all();
        if (record_.failWith) return record_.failWith;
        record_.sent.push_back({to, {data.begin(), data.end()}, std::this_thread::get_id()});
        record_.changed.notify_all();
        return {};
    }

    std::error_code sendFrom(const LocalInterface* via) override {
        std::lock_guard lock(record_.mutex);
        record_.sendsFrom.push_back(via != nullptr ? via->name : "");
        return {};
    }

  private:
    UdpRecord& record_;
};

// Log lines an output wrote, from whichever thread.
class LogRecord {
  public:
    LogSink sink() {
        return [this](const std::string& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
        };
    }
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// For state that a worker thread sets after its last visible side effect.
using kvt::testing::eventually;

}  // namespace kvt::net::testing
