// SPDX-License-Identifier: Apache-2.0
// How long a frame takes from the output stage's sendFrame() to a receiving socket on
// 127.0.0.1, for the sACN and Art-Net outputs (percentiles as counters, in microseconds).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "kvtcard/net/artnet_output.h"
#include "kvtcard/net/sacn_output.h"
#include "percentiles.h"

namespace {

using namespace kvt;
using namespace kvt::net;
using Clock = std::chrono::steady_clock;

// Times one frame at a time through a real loopback UDP socket. frameToWire opens a Receiver, has
// the given factory build an output aimed at that receiver's endpoint, then stamps a changing mark
// into the frame, sends it and blocks until a datagram carries the mark at the protocol's slot
// offset. The receiver must exist first, because its port is known only once it is bound. The two
// benchmarks differ only in the factory and the offset.
class Receiver {
  public:
    Receiver() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t length = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length);
        // Port 0 in the bind lets the kernel pick a free port, so the number has to be read back
        // here.
        port_ = ntohs(a.sin_port);
        timeval timeout{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
    ~Receiver() { ::close(fd_); }
    Ipv4Endpoint endpoint() const { return {0x7F000001, port_}; }
    // Waits for a datagram whose byte at `at` is `mark`; false after a timeout.
    bool waitFor(std::size_t at, std::uint8_t mark) {
        std::uint8_t buffer[2048];
        while (true) {
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            // The 1 s timeout applies to each recv, so a datagram without the mark starts the wait
            // afresh.
            if (n < 0) return false;
            // The length check keeps a short datagram from matching on bytes it did not fill.
            if (static_cast<std::size_t>(n) > at && buffer[at] == mark) return true;
        }
    }

  private:
    int fd_;
    std::uint16_t port_ = 0;
};

template <typename MakeOutput>
void frameToWire(benchmark::State& state, MakeOutput make, std::size_t slotOffset) {
    Receiver receiver;
    const std::unique_ptr<DmxOutput> output = make(receiver.endpoint());
    DmxFrame frame{};
    std::vector<double> micros;
    std::uint8_t mark = 0;
    for (auto _ : state) {
        // The mark wraps from 255 to 0, yet consecutive frames still differ, and the next is sent
        // only after this one has arrived.
        frame[0] = ++mark;
        const auto start = Clock::now();
        output->sendFrame(frame);
        if (!receiver.waitFor(slotOffset, mark)) {
            state.SkipWithError("a frame did not arrive");
            break;
        }
        const std::chrono::duration<double> took = Clock::now() - start;
        // UseManualTime takes each iteration's time from here.
        state.SetIterationTime(took.count());
        micros.push_back(took.count() * 1e6);
    }
    reportPercentiles(state, micros);
}

void BM_SacnFrameToWire(benchmark::State& state) {
    frameToWire(
        state,
        [](Ipv4Endpoint to) {
            SacnSettings s;
            s.unicast.push_back({to, {}});
            s.sourceName = "bench";
            return std::make_unique<SacnOutput>(s, openUdpSender());
        },
        126);
}
BENCHMARK(BM_SacnFrameToWire)->UseManualTime()->Iterations(20000)->Unit(benchmark::kMicrosecond);

void BM_ArtNetFrameToWire(benchmark::State& state) {
    frameToWire(
        state,
        [](Ipv4Endpoint to) {
            ArtNetSettings s;
            s.nodes.push_back({to, {}});
            s.controller = false;  // no polling: only the frames' way to the wire
            return std::make_unique<ArtNetOutput>(s, openUdpSender());
        },
        18);
}
BENCHMARK(BM_ArtNetFrameToWire)->UseManualTime()->Iterations(20000)->Unit(benchmark::kMicrosecond);

}  // namespace
