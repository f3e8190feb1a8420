// SPDX-License-Identifier: Apache-2.0
// Handing a base from one kvtcard to the next, as often as asked: a clean end (SIGTERM) with the
// next `kvtcard run` started at the same moment, and a kill -9 while four client processes hammer
// the card through the library. Counts each outcome (the next card plugged in and reachable; no
// card reachable though one said it plugged in; two live cards at once; the next run refused; the
// next run neither in nor out after 5 s) and the time from the end of one card to the next one
// saying it is plugged in.
//
//   build/bench/card_handover_bench [HANDOVERS [KILLS]]     (default 10000 and 1000)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "kvt/testing/child_process.h"
#include "kvt/testing/loaded_card_library.h"
#include "kvt/testing/plugged_card.h"
#include "kvtcard/shared_card.h"

namespace kvt {
namespace {

using Clock = std::chrono::steady_clock;
using testing::Background;

constexpr Port kBase = 0x140;
const std::vector<std::string> kRun = {"run", "--headless", "--base", "0x140"};

struct Outcomes {
    int plugged = 0, noCard = 0, twoCards = 0, refused = 0, blocked = 0;
    std::vector<double> millis;
};

enum class Next { Plugged, Refused, Blocked };

// Waits until the run says it is plugged in, or ends, or neither after 5 s.
Next waitForNext(Background& next) {
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
        if (next.err().find("virtual card plugged in at") != std::string::npos)
            return Next::Plugged;
        if (next.ended(nullptr)) return Next::Refused;
        ::usleep(100);
    }
    return Next::Blocked;
}

// The live card at the base as every program finds it, or nothing.
std::unique_ptr<CardMapping> liveCard() {
    auto opened = CardMapping::open(kBase);
    std::unique_ptr<CardMapping> mapping = opened ? std::move(opened).value() : nullptr;
    if (mapping && !cardIsLive(mapping->state(), monotonicNowNs())) mapping.reset();
    return mapping;
}

void handOver(int rounds, int signal, Outcomes& outcomes) {
    auto current = std::make_unique<Background>(testing::kKvtcard, kRun);
    if (waitForNext(*current) != Next::Plugged) {
        std::fprintf(stderr, "the first card did not plug in: %s\n", current->err().c_str());
        std::exit(1);
    }
    for (int round = 0; round < rounds; ++round) {
        auto old = liveCard();
        const auto ended = Clock::now();
        ::kill(current->pid(), signal);
        auto next = std::make_unique<Background>(testing::kKvtcard, kRun);
        const Next what = waitForNext(*next);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - ended).count();
        if (what == Next::Plugged) {
            // The old card, mapped before it ended, must not answer any longer.
            if (old && cardIsLive(old->state(), monotonicNowNs())) ++outcomes.twoCards;
            auto now = liveCard();
            if (!now || (old && &now->state() == &old->state())) {
                ++outcomes.noCard;
            } else {
                ++outcomes.plugged;
                outcomes.millis.push_back(ms);
            }
        } else if (what == Next::Refused) {
            ++outcomes.refused;
        } else {
            ++outcomes.blocked;
        }
        current->stop(SIGKILL);
        if (what == Next::Plugged) {
            current = std::move(next);
        } else {
            next->stop(SIGKILL);
            current = std::make_unique<Background>(testing::kKvtcard, kRun);
            waitForNext(*current);
        }
    }
    current->stop(SIGTERM);
}

double percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}

void report(const char* what, int rounds, const Outcomes& o) {
    std::printf(
        "%s: %d rounds: %d plugged in and reachable, %d no card, %d two cards, %d refused, "
        "%d blocked; to the next card p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
        what, rounds, o.plugged, o.noCard, o.twoCards, o.refused, o.blocked,
        percentile(o.millis, 0.50), percentile(o.millis, 0.99), percentile(o.millis, 1.0));
    std::fflush(stdout);
}

// A client process that writes and reads the card through the library without a pause.
pid_t hammeringClient() {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    testing::LoadedCardLibrary library(KVT_LIBRARY_PATH);
    for (unsigned i = 0;; ++i) {
        library.vbWByte(kBase, static_cast<std::int32_t>(1024 + (i & 511)),
                        static_cast<std::int32_t>(i & 255));
        library.vbRByte(kBase, static_cast<std::int32_t>(1024 + (i & 511)));
    }
}

}  // namespace
}  // namespace kvt

int main(int argc, char** argv) {
    const int handovers = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int kills = argc > 2 ? std::atoi(argv[2]) : 1000;
    // A bus of its own: the user's own cards stay out of it.
    ::setenv("KVTCARD_BUS", ("handover-bench-" + std::to_string(::getpid())).c_str(), 1);
    ::unsetenv("KVTDMX32_TRACE");

    kvt::Outcomes clean;
    kvt::handOver(handovers, SIGTERM, clean);
    kvt::report("SIGTERM and the next run at once", handovers, clean);

    std::vector<pid_t> clients;
    for (int i = 0; i < 4; ++i) clients.push_back(kvt::hammeringClient());
    kvt::Outcomes killed;
    kvt::handOver(kills, SIGKILL, killed);
    for (const pid_t pid : clients) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    kvt::report("kill -9 under 4 hammering clients, the next run at once", kills, killed);
    return 0;
}
