// SPDX-License-Identifier: Apache-2.0
// The whole way out of a virtual card: from the start port access (vbDMXStart through
// KVTDMX32) to the first sACN packet on a socket on 127.0.0.1, and the frame rate while output
// runs. Starts its own `kvtcard run --headless` at 0x160 (and one at 0x140 with two outputs and
// two targets each for the line rate under load).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <linux/futex.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "kvt/testing/loaded_card_library.h"
#include "kvt/testing/plugged_card.h"
#include "percentiles.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::int32_t kBase = 0x160;

// kvtcard and the library for the life of the benchmark program.
struct Card {
    Card() {
        if (!kvtcard.plugged()) return;  // not ready: the benchmarks say so
        try {
            library = std::make_unique<kvt::testing::LoadedCardLibrary>(KVT_LIBRARY_PATH);
        } catch (const std::exception&) {
            return;  // not ready: the benchmarks say so
        }
        start = library->vbDMXStart;
        stop = library->vbDMXStop;
        write = library->vbWByte;
        // The library sees the card once it keeps what is written to it.
        for (int i = 0; i < 500 && !ready; ++i) {
            write(kBase, 1023, 0x5A);
            ready = library->vbRByte(kBase, 1023) == 0x5A;
            if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    kvt::testing::PluggedCard kvtcard{"0x160", 128, {"--sacn", "1", "--sacn-to", "127.0.0.1"}};
    std::unique_ptr<kvt::testing::LoadedCardLibrary> library;
    bool ready = false;
    vbDMXStartProc start = nullptr;
    vbDMXStopProc stop = nullptr;
    vbWByteProc write = nullptr;
};

Card& card() {
    static Card c;
    return c;
}

class SacnReceiver {
  public:
    SacnReceiver() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(5568);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        timeval timeout{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
    ~SacnReceiver() { ::close(fd_); }
    bool bound() const { return bound_; }
    // The next data packet of this benchmark's card (not a stream termination); false after a
    // timeout. Other cards of the machine may send to 127.0.0.1 too: their source names differ.
    bool next(std::uint8_t& slot1) {
        std::uint8_t buffer[700];
        while (true) {
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n < 127) return false;
            const std::string_view source(reinterpret_cast<const char*>(buffer + 44), 64);
            if (source.find("0x160") == std::string_view::npos) continue;
            if (buffer[112] == 0) {
                slot1 = buffer[126];
                return true;
            }
        }
    }
    void drain() {
        std::uint8_t buffer[700];
        while (::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
        }
    }

  private:
    int fd_;
    bool bound_ = false;
};

void BM_StartToFirstSacnPacket(benchmark::State& state) {
    Card& c = card();
    SacnReceiver receiver;
    if (!c.ready || !receiver.bound()) {
        state.SkipWithError("no card at 0x160 or port 5568 taken");
        return;
    }
    std::vector<double> micros;
    std::uint8_t mark = 0;
    for (auto _ : state) {
        c.stop(kBase);
        // Long enough for the stop to have taken effect: nothing with the new mark can leave
        // before the start.
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        receiver.drain();
        c.write(kBase, 1024, ++mark);
        const auto t0 = Clock::now();
        c.start(kBase);
        std::uint8_t slot1 = 0;
        bool got = false;
        while ((got = receiver.next(slot1)) && slot1 != mark) {
        }
        const std::chrono::duration<double> took = Clock::now() - t0;
        if (!got) {
            state.SkipWithError("no packet after the start");
            break;
        }
        state.SetIterationTime(took.count());
        micros.push_back(took.count() * 1e6);
    }
    reportPercentiles(state, micros);
}
BENCHMARK(BM_StartToFirstSacnPacket)
    ->UseManualTime()
    ->Iterations(500)
    ->Unit(benchmark::kMicrosecond);

// The floor under the start-to-packet figure: how long the kernel takes to run a thread that
// sleeps on a futex (as the card's output stage does between frames) after another wakes it.
void BM_BareFutexWake(benchmark::State& state) {
    std::atomic<std::uint32_t> word{0};
    std::atomic<std::int64_t> wokeAt{0};
    std::atomic<bool> done{false};
    auto nowNs = [] { return Clock::now().time_since_epoch().count(); };
    std::thread sleeper([&] {
        while (!done) {
            const std::uint32_t seen = word.load();
            ::syscall(SYS_futex, &word, FUTEX_WAIT, seen, nullptr, nullptr, 0);
            wokeAt = nowNs();
        }
    });
    std::vector<double> micros;
    for (auto _ : state) {
        // Asleep for longer than a frame period, as the stage is on an idle line.
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        const std::int64_t t0 = nowNs();
        word.fetch_add(1);
        ::syscall(SYS_futex, &word, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
        while (wokeAt.load() < t0) {
        }
        const double took = static_cast<double>(wokeAt.load() - t0) / 1e9;
        state.SetIterationTime(took);
        micros.push_back(took * 1e6);
    }
    done = true;
    word.fetch_add(1);
    ::syscall(SYS_futex, &word, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
    sleeper.join();
    reportPercentiles(state, micros);
}
BENCHMARK(BM_BareFutexWake)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

void BM_FramesPerSecondWhileRunning(benchmark::State& state) {
    Card& c = card();
    SacnReceiver receiver;
    if (!c.ready || !receiver.bound()) {
        state.SkipWithError("no card at 0x160 or port 5568 taken");
        return;
    }
    c.start(kBase);
    double fps = 0;
    for (auto _ : state) {
        receiver.drain();
        std::uint8_t slot1;
        int packets = 0;
        const auto t0 = Clock::now();
        while (Clock::now() - t0 < std::chrono::seconds(5) && receiver.next(slot1)) ++packets;
        const std::chrono::duration<double> took = Clock::now() - t0;
        fps = packets / took.count();
    }
    state.counters["frames_per_s"] = fps;
}
BENCHMARK(BM_FramesPerSecondWhileRunning)->Iterations(1)->Unit(benchmark::kSecond);

// The line rate at each receiver of a card with two outputs (sACN and Art-Net) and two targets
// each (127.0.0.1 and 127.0.0.2), for 60 s while every core is kept busy by other threads:
// frames a second and the smallest gap between two frames at each receiver, from the kernel's
// arrival time stamps (so that the receivers' own late wake-ups on the loaded machine do not
// count). The line allows no gap under a period less 1 ms (21.668 ms).
class TimedReceiver {
  public:
    TimedReceiver(std::uint32_t address, std::uint16_t port)
        : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        const int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
        const int big = 4 << 20;
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(address);
        bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        timeval timeout{0, 200'000};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
    ~TimedReceiver() { ::close(fd_); }
    bool bound() const { return bound_; }
    // Arrival times (ns) of this card's data packets until `until`.
    void collect(Clock::time_point until, bool sacn) {
        std::uint8_t buffer[700];
        char control[256];
        while (Clock::now() < until) {
            iovec io{buffer, sizeof buffer};
            msghdr m{};
            m.msg_iov = &io;
            m.msg_iovlen = 1;
            m.msg_control = control;
            m.msg_controllen = sizeof control;
            const ssize_t n = ::recvmsg(fd_, &m, 0);
            if (n <= 0) continue;
            const bool ours =
                sacn ? n == 638 && buffer[112] == 0 &&
                           std::string_view(reinterpret_cast<const char*>(buffer + 44), 64)
                                   .find("0x140") != std::string_view::npos
                     : n == 530 && buffer[9] == 0x50 && buffer[14] == 0x40 && buffer[15] == 0x01;
            if (!ours) continue;
            for (cmsghdr* c = CMSG_FIRSTHDR(&m); c != nullptr; c = CMSG_NXTHDR(&m, c)) {
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                    timespec ts{};
                    std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
                    arrivals.push_back(std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec);
                }
            }
        }
    }
    std::vector<std::int64_t> arrivals;

  private:
    int fd_;
    bool bound_ = false;
};

void BM_TwoOutputsTwoTargetsUnderLoad(benchmark::State& state) {
    const auto seconds = std::chrono::seconds(state.range(0));
    kvt::testing::PluggedCard kvtcard{
        "0x140",
        128,
        {"--sacn", "1", "--sacn-to", "127.0.0.1", "--sacn-to", "127.0.0.2", "--artnet", "0x140",
         "--artnet-to", "127.0.0.1", "--artnet-to", "127.0.0.2"}};
    struct Place {
        const char* name;
        std::uint32_t address;
        std::uint16_t port;
        bool sacn;
    };
    const Place places[] = {{"sacn_127_0_0_1", 0x7F000001, 5568, true},
                            {"sacn_127_0_0_2", 0x7F000002, 5568, true},
                            {"artnet_127_0_0_1", 0x7F000001, 6454, false},
                            {"artnet_127_0_0_2", 0x7F000002, 6454, false}};
    std::vector<std::unique_ptr<TimedReceiver>> receivers;
    for (const Place& p : places) {
        receivers.push_back(std::make_unique<TimedReceiver>(p.address, p.port));
        if (!receivers.back()->bound()) {
            state.SkipWithError("a receiver's port is taken");
            return;
        }
    }
    std::unique_ptr<kvt::testing::LoadedCardLibrary> library;
    try {
        library = std::make_unique<kvt::testing::LoadedCardLibrary>(KVT_LIBRARY_PATH);
    } catch (const std::exception&) {
    }
    if (!kvtcard.plugged() || !library) {
        state.SkipWithError("no card at 0x140");
        return;
    }
    constexpr std::int32_t base = 0x140;
    for (auto _ : state) {
        // Every core busy with work of its own, as other builds keep a shared machine.
        std::atomic<bool> done{false};
        std::vector<std::thread> load;
        for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
            load.emplace_back([&] {
                volatile std::uint64_t x = 0;
                while (!done.load(std::memory_order_relaxed)) x = x + 1;
            });
        library->vbDMXStart(base);
        const auto until = Clock::now() + seconds;
        std::vector<std::thread> listening;
        for (std::size_t i = 0; i < receivers.size(); ++i)
            listening.emplace_back([&, i] { receivers[i]->collect(until, places[i].sacn); });
        // The desk's tick meanwhile: stop, a write, start every 50 ms.
        for (std::uint8_t v = 0; Clock::now() < until; ++v) {
            library->vbDMXStop(base);
            library->vbWByte(base, 1024, v);
            library->vbDMXStart(base);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        for (auto& t : listening) t.join();
        done = true;
        for (auto& t : load) t.join();
        library->vbDMXStop(base);
    }
    for (std::size_t i = 0; i < receivers.size(); ++i) {
        const auto& at = receivers[i]->arrivals;
        if (at.size() < 2) continue;
        std::int64_t smallest = INT64_MAX;
        int under = 0;
        for (std::size_t k = 1; k < at.size(); ++k) {
            smallest = std::min(smallest, at[k] - at[k - 1]);
            if (at[k] - at[k - 1] < 21'668'000) ++under;
        }
        const std::string name = places[i].name;
        state.counters[name + "_fps"] = static_cast<double>(at.size() - 1) /
                                        (static_cast<double>(at.back() - at.front()) / 1e9);
        state.counters[name + "_min_gap_ms"] = static_cast<double>(smallest) / 1e6;
        state.counters[name + "_gaps_under_21.7ms"] = under;
    }
}
BENCHMARK(BM_TwoOutputsTwoTargetsUnderLoad)
    ->Arg(60)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
