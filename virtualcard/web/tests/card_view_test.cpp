// SPDX-License-Identifier: Apache-2.0
// What the browsers are sent: everything once, then only what changed; and the sentence that
// says when nothing can reach a fixture.
#include "kvtcard/web/card_view.h"

#include <gtest/gtest.h>

namespace kvt::web {
namespace {

using namespace std::chrono_literals;

OutputInfo output(OutputState state, std::string detail = {}, std::string via = {}) {
    return {"sACN", "239.255.0.1:5568, Universum 1", {state, std::move(detail)}, std::move(via)};
}

TEST(CardViewTracker, SendsEverythingFirstThenOnlyChanges) {
    CardViewTracker tracker;
    CardSnapshot s;
    s.base = 0x120;
    const SteadyTime t0{};
    const auto first = tracker.next(s, t0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->body["base"], "0x120");
    EXPECT_EQ(first->body["slots"].size(), 512u);

    EXPECT_FALSE(tracker.next(s, t0 + 40ms)) << "a quiet card sends nothing";

    s.channels[0] = 127;
    s.channels[511] = 1;
    const auto two = tracker.next(s, t0 + 80ms);
    ASSERT_TRUE(two);
    EXPECT_TRUE(two->changed);
    EXPECT_EQ(two->body, Json::parse(R"({"slotChanges":[[1,127],[512,1]]})"));

    for (auto& v : s.channels) v = 200;  // a scene: all of them at once
    const auto all = tracker.next(s, t0 + 120ms);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->body["slots"].size(), 512u);
    EXPECT_FALSE(all->body.contains("slotChanges"));
}

TEST(CardViewTracker, CounterAloneGoesAtTheMonitorsPaceAndIsNoChange) {
    CardViewTracker tracker;
    CardSnapshot s;
    s.running = true;
    s.outputs = {output(OutputState::Sending)};
    const SteadyTime t0{};
    tracker.next(s, t0);
    int sent = 0;
    for (int i = 1; i <= 25; ++i) {  // one second of looks at 25 a second, 44 frames
        s.frames += 2;
        const auto m = tracker.next(s, t0 + i * 40ms);
        if (m) {
            EXPECT_FALSE(m->changed);
            EXPECT_TRUE(m->body.contains("frames"));
            ++sent;
        }
    }
    // Every 250 ms at most, on looks 40 ms apart.
    EXPECT_GE(sent, 3);
    EXPECT_LE(sent, 4);
}

TEST(CardViewTracker, OutputStateChangeCarriesTheNewSentence) {
    CardViewTracker tracker;
    CardSnapshot s;
    s.running = true;
    s.outputs = {output(OutputState::Sending)};
    tracker.next(s, SteadyTime{});
    s.outputs = {output(OutputState::Error, "Netz nicht erreichbar")};
    const auto m = tracker.next(s, SteadyTime{} + 40ms);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->body["outputs"][0]["state"], "error");
    EXPECT_EQ(m->body["outputs"][0]["text"], "Fehler: Netz nicht erreichbar");
    EXPECT_NE(m->body["reach"].get<std::string>().find("Kein Netzausgang sendet"),
              std::string::npos);

    // The interface an output goes out by is news too, as in the monitor's column.
    s.outputs = {output(OutputState::Error, "Netz nicht erreichbar", "eth1 (192.0.2.7)")};
    const auto via = tracker.next(s, SteadyTime{} + 80ms);
    ASSERT_TRUE(via);
    EXPECT_EQ(via->body["outputs"][0]["via"], "eth1 (192.0.2.7)");
}

TEST(NothingReaches, SaysWhyOrNothing) {
    struct Case {
        bool running;
        std::vector<OutputInfo> outputs;
        const char* starts;  // "" when something can reach a fixture
    };
    const Case cases[] = {
        {true, {}, "Die Karte hat keinen Netzausgang"},
        {false, {output(OutputState::Sending)}, "Die DMX-Ausgabe ist gestoppt"},
        {true,
         {output(OutputState::Error, "x"), output(OutputState::Stopped, "Name wird aufgelöst …")},
         "Kein Netzausgang sendet (sACN: Fehler: x; sACN: Name wird aufgelöst …)"},
        {true, {output(OutputState::Error, "x"), output(OutputState::Sending)}, ""},
    };
    for (const auto& c : cases) {
        CardSnapshot s;
        s.running = c.running;
        s.outputs = c.outputs;
        const std::string text = nothingReachesText(s);
        if (*c.starts == '\0') {
            EXPECT_EQ(text, "");
        } else {
            EXPECT_TRUE(text.starts_with(c.starts)) << text;
        }
    }
}

TEST(FrameRate, CountsOverASecond) {
    FrameRate rate;
    const SteadyTime t0{};
    rate.update(0, t0);
    EXPECT_EQ(rate.update(22, t0 + 500ms), 0);
    EXPECT_NEAR(rate.update(44, t0 + 1000ms), 44.0, 0.01);
    EXPECT_NEAR(rate.update(44, t0 + 2000ms), 0.0, 0.01) << "output stopped";
}

}  // namespace
}  // namespace kvt::web
