// SPDX-License-Identifier: Apache-2.0
// The whole way out of a virtual card: from the start port access (vbDMXStart through
// KVTDMX32) to the first sACN packet on a socket on 127.0.0.1, and the frame rate while output
// runs. Starts its own `kvtcard run --headless` at 0x160.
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

}  // namespace
