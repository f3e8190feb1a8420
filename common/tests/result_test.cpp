// SPDX-License-Identifier: Apache-2.0
// Result carries move-only values out and failures on, and refuses to be read the wrong way.
#include "kvt/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <variant>

namespace {

kvt::Result<std::unique_ptr<int>> makeNumber(int n) {
    if (n < 0) return kvt::fail("a number below 0");
    return std::make_unique<int>(n);
}

// A caller that passes a failure on unchanged and adds a step of its own.
kvt::Result<void> doubleIt(int n, int& out) {
    auto number = makeNumber(n);
    if (!number) return number.failure();
    out = 2 * **number;
    return {};
}

TEST(Result, HandsOverAMoveOnlyValue) {
    auto result = makeNumber(7);
    ASSERT_TRUE(result.ok());
    std::unique_ptr<int> taken = std::move(result).value();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(*taken, 7);
}

TEST(Result, PassesAFailureOnWithItsWords) {
    int out = 0;
    const auto good = doubleIt(4, out);
    EXPECT_TRUE(good.ok());
    EXPECT_EQ(out, 8);

    out = 0;
    const auto bad = doubleIt(-1, out);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "a number below 0");
    EXPECT_EQ(out, 0);
}

TEST(Result, ReadingTheWrongSideThrows) {
    const auto failed = makeNumber(-1);
    EXPECT_THROW((void)failed.value(), std::bad_variant_access);
    const auto good = makeNumber(1);
    EXPECT_THROW((void)good.error(), std::bad_variant_access);
    const kvt::Result<void> fine;
    EXPECT_THROW((void)fine.error(), std::bad_optional_access);
}

}  // namespace
