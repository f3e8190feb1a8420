// SPDX-License-Identifier: Apache-2.0
// A DatagramSocket for tests: records what is sent, and hands out datagrams the test queues.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "kvtcard/net/datagram_socket.h"
#include "recording_udp_sender.h"

namespace kvt::net::testing {

// Stands in for a real socket: what is sent goes through a RecordingUdpSender into the shared
// record, and receive() takes the test's queued datagrams from that same record, oldest first. The
// mutex inherited from UdpRecord guards both directions, so a test can deliver() while another
// thread receives. The socket holds just a reference, so the record must outlive it.
struct DatagramRecord : UdpRecord {
    std::deque<ReceivedDatagram> incoming;
    int opened = 0;

    void deliver(ReceivedDatagram d) {
        std::lock_guard lock(mutex);
        incoming.push_back(std::move(d));
    }
};

class RecordingDatagramSocket final : public DatagramSocket {
  public:
    explicit RecordingDatagramSocket(DatagramRecord& record) : record_(record), sender_(record) {}

    std::error_code sendTo(const Ipv4Endpoint& to, std::span<const std::uint8_t> data) override {
        return sender_.sendTo(to, data);
    }
    std::optional<ReceivedDatagram> receive(std::chrono::milliseconds timeout) override {
        {
            std::lock_guard lock(record_.mutex);
            if (!record_.incoming.empty()) {
                ReceivedDatagram d = std::move(record_.incoming.front());
                record_.incoming.pop_front();
                return d;
            }
        }
        // Sleeps with the lock released, so deliver() is not held up. With a timeout of 1 s it
        // still returns empty after about 5 ms.
        std::this_thread::sleep_for(std::min(timeout, std::chrono::milliseconds(5)));
        return std::nullopt;
    }

  private:
    DatagramRecord& record_;
    RecordingUdpSender sender_;
};

}  // namespace kvt::net::testing
