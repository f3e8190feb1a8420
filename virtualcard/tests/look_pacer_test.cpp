// SPDX-License-Identifier: Apache-2.0
// The monitor's look rate on a test clock: looks happen when the pacer says they are due, and a
// look finds a change when the card changed since the look before.
#include "kvtcard/look_pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace kvt {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

// From a look at `from` on, the next look follows `gap` later (until the next span).
struct Span {
    milliseconds from;
    milliseconds gap;
};

struct Case {
    std::string name;
    std::vector<milliseconds> changes;  // when the card changes, in order
    std::vector<Span> expected;
};

std::vector<milliseconds> fader(milliseconds from, milliseconds to, milliseconds step) {
    std::vector<milliseconds> changes;
    for (milliseconds t = from; t <= to; t += step) changes.push_back(t);
    return changes;
}

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"QuietCardIsLookedAtFourTimesASecond", {}, {{0ms, 250ms}}},
        {"ChangeMakesItLivelyAtOnceForTwoSeconds",
         {1100ms},
         {{0ms, 250ms}, {1250ms, 40ms}, {3250ms, 250ms}}},
        {"ChangeWhileLivelyExtendsTheSpell",
         {1100ms, 2000ms},
         {{0ms, 250ms}, {1250ms, 40ms}, {4010ms, 250ms}}},
        {"MovedFaderIsFollowed25TimesASecondNeverMore",
         fader(1000ms, 4000ms, 10ms),
         {{0ms, 250ms}, {1000ms, 40ms}, {6000ms, 250ms}}},
        {"ChangeJustAfterTheSpellIsSeenWithinAQuietLook",
         {1100ms, 3300ms},
         {{0ms, 250ms}, {1250ms, 40ms}, {3250ms, 250ms}, {3500ms, 40ms}, {5500ms, 250ms}}},
    };
    return all;
}

class LookPacerRule : public ::testing::TestWithParam<Case> {};

TEST_P(LookPacerRule, LooksWhenItShould) {
    const Case& c = GetParam();
    const auto origin = std::chrono::steady_clock::time_point{} + 1h;
    constexpr milliseconds kLength = 10s;
    LookPacer pacer;
    std::vector<milliseconds> looks;
    std::size_t next = 0;  // the first change no look has found yet
    milliseconds t = 0ms;
    while (t < kLength) {
        looks.push_back(t);
        bool changed = false;
        for (; next < c.changes.size() && c.changes[next] <= t; ++next) changed = true;
        t = std::chrono::duration_cast<milliseconds>(pacer.looked(origin + t, changed) - origin);
    }
    for (std::size_t i = 0; i + 1 < looks.size(); ++i) {
        milliseconds expected{};
        for (const Span& span : c.expected) {
            if (span.from <= looks[i]) expected = span.gap;
        }
        ASSERT_EQ((looks[i + 1] - looks[i]).count(), expected.count())
            << "after the look at " << looks[i].count() << " ms";
    }
    // Whatever the rhythm, a change shows within a quiet look's time.
    for (milliseconds change : c.changes) {
        const auto seen = std::lower_bound(looks.begin(), looks.end(), change);
        ASSERT_NE(seen, looks.end());
        EXPECT_LE((*seen - change).count(), 250) << "change at " << change.count() << " ms";
    }
}

std::string caseName(const ::testing::TestParamInfo<Case>& c) { return c.param.name; }

INSTANTIATE_TEST_SUITE_P(Cases, LookPacerRule, ::testing::ValuesIn(cases()), caseName);

}  // namespace
}  // namespace kvt
