// SPDX-License-Identifier: Apache-2.0
// A target whose name resolves late, fails, resolves again or changes its address.
#include "kvtcard/net/resolving_target.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>

#include "recording_udp_sender.h"

namespace kvt::net {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::LogRecord;

// Answers lookups from a script; the last answer repeats.
class ScriptedLookup {
  public:
    void then(LookupResult r) {
        std::lock_guard lock(mutex_);
        answers_.push_back(std::move(r));
    }
    ResolvingTarget::Lookup lookup() {
        // The function keeps a pointer to this script, so the script must outlive the target that
        // calls it; the tests declare it first for that reason.
        return [this](std::stop_token) {
            std::lock_guard lock(mutex_);
            ++asked_;
            const LookupResult r = answers_.front();
            // The last answer stays in the queue, so front() has something to read however many
            // lookups come. then() must have been called before the first one.
            if (answers_.size() > 1) answers_.pop_front();
            return r;
        };
    }
    int asked() {
        std::lock_guard lock(mutex_);
        return asked_;
    }

  private:
    std::mutex mutex_;
    std::deque<LookupResult> answers_;
    int asked_ = 0;
};

const LookupResult kUnknown{std::nullopt, "Name node1 nicht aufgelöst: unbekannter Name"};

TEST(ResolvingTarget, WaitsRetriesAndFindsANameThatResolvesLater) {
    ScriptedLookup script;
    script.then(kUnknown);
    script.then(kUnknown);
    // Addresses are numbers with the first octet on top: 0x0A000005 is 10.0.0.5.
    script.then({0x0A000005, {}});
    LogRecord log;
    StatusCell status("sACN node1:5568", log.sink());
    // The two failures cost two short retry pauses. The one-hour refresh cannot fall inside the
    // test, so the count of lookups stops at 3.
    ResolvingTarget target("node1", script.lookup(), 5568, status, kResolvingText, log.sink(),
                           {.retry = 20ms, .refresh = 1h});
    ASSERT_TRUE(eventually([&] { return target.current().has_value(); }));
    EXPECT_EQ(target.current(), (Ipv4Endpoint{0x0A000005, 5568}));
    EXPECT_EQ(status.get().state, OutputState::Stopped);
    EXPECT_EQ(status.get().detail, "") << "found: nothing to wait for";
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "sACN node1:5568: Name wird aufgelöst …",
                               "sACN node1:5568: Name node1 nicht aufgelöst: unbekannter Name",
                               "node1 ist 10.0.0.5"}))
        << "each change once, not once per retry";
    EXPECT_EQ(script.asked(), 3);
}

TEST(ResolvingTarget, KeepsTheAddressWhenALaterLookupFailsAndFollowsAChange) {
    ScriptedLookup script;
    script.then({0x0A000005, {}});
    script.then(kUnknown);
    script.then({0x0A000006, {}});
    LogRecord log;
    StatusCell status("Art-Net node1:6454", log.sink());
    // The intervals are the other way round here: once an address is known, a failed lookup is
    // repeated after the refresh time, not the retry time. Were it the retry time, the third
    // answer would be an hour away.
    ResolvingTarget target("node1", script.lookup(), 6454, status, kResolvingText, log.sink(),
                           {.retry = 1h, .refresh = 20ms});
    ASSERT_TRUE(eventually([&] { return script.asked() >= 2; }));
    // The third lookup may already have run by now, so the test can ask whether there is an
    // address, but not which one.
    EXPECT_TRUE(target.current().has_value()) << "a failed refresh keeps the old address";
    ASSERT_TRUE(eventually([&] { return target.current() == Ipv4Endpoint{0x0A000006, 6454}; }));
    EXPECT_NE(status.get().state, OutputState::Error);
    const auto lines = log.lines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[2],
              "node1: Name node1 nicht aufgelöst: unbekannter Name; sende weiter an 10.0.0.5");
    EXPECT_EQ(lines[3], "node1 ist 10.0.0.6");
}

TEST(ResolvingTarget, StopsWithoutWaitingForALookupThatHangs) {
    StatusCell status("sACN node1:5568", {});
    const auto started = std::chrono::steady_clock::now();
    {
        // A host lookup whose name server never answers stands in here as one that waits for
        // its stop; the real one leaves the resolver's thread behind.
        ResolvingTarget target("node1",
                               [](std::stop_token stop) {
                                   std::mutex m;
                                   std::unique_lock lock(m);
                                   // The predicate stays false and nothing notifies, so a stop
                                   // request is the one thing that ends this wait.
                                   std::condition_variable_any().wait(lock, stop,
                                                                      [] { return false; });
                                   return LookupResult{};
                               },
                               5568, status, kResolvingText, {});
        // Gives the target time to enter the lookup, so that its destructor at the end of the
        // scope meets one that is already waiting.
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
}

TEST(ResolvingTarget, ANameServerThatDoesNotAnswerIsSaidAndItsLateAnswerTaken) {
    // The system's lookup hangs until the test lets it answer, as with a name server that
    // answers only after its retries.
    struct Gate {
        std::mutex mutex;
        std::condition_variable open;
        bool answer = false;
        int asked = 0;
    };
    // The thread in the system's lookup can outlive the target and the test, so the lambda holds a
    // share of the gate instead of a reference to a local.
    const auto gate = std::make_shared<Gate>();
    const auto hanging = [gate](const std::string&) {
        std::unique_lock lock(gate->mutex);
        ++gate->asked;
        gate->open.wait(lock, [&] { return gate->answer; });
        return LookupResult{0x0A000009, {}};
    };
    StatusCell status("sACN node9:5568", {});
    ResolvingTarget target("node9", hostLookup("node9", hanging), 5568, status, kResolvingText, {},
                           {.retry = 10ms, .refresh = 1h});
    EXPECT_EQ(status.get().detail, kResolvingText);
    ASSERT_TRUE(eventually([&] { return status.get().state == OutputState::Error; }, 5s));
    EXPECT_EQ(status.get().detail, "Name node9 nicht aufgelöst: Namensserver antwortet nicht");
    // Half as long again as one kSlowLookup, with a retry due 10 ms after a failure: a second
    // system lookup would have raised the gate's count by now.
    std::this_thread::sleep_for(3 * kSlowLookup / 2);  // asked again meanwhile: still the one
    {
        std::lock_guard lock(gate->mutex);
        EXPECT_EQ(gate->asked, 1) << "a second lookup beside the one that hangs";
        // Set under the lock: otherwise the waiting thread could read false, miss the notify that
        // follows and sleep on for good.
        gate->answer = true;
    }
    gate->open.notify_all();
    ASSERT_TRUE(eventually([&] { return target.current().has_value(); }, 5s));
    EXPECT_EQ(target.current(), (Ipv4Endpoint{0x0A000009, 5568}));
}

TEST(ResolvingTarget, HostLookupOfADottedAddress) {
    // The empty braces make a stop_token without a source, which can never ask for a stop; the
    // lookup runs directly on the test's thread.
    EXPECT_EQ(hostLookup("10.0.0.7")({}).address, 0x0A000007u);
}

TEST(ResolvingTarget, AKnownAddressNeedsNoLookup) {
    const ResolvingTarget target(Ipv4Endpoint{0x7F000001, 5568});
    // Read straight after construction, without eventually(): an address given as a number is
    // there from the start.
    EXPECT_EQ(target.current(), (Ipv4Endpoint{0x7F000001, 5568}));
}

}  // namespace
}  // namespace kvt::net
