// SPDX-License-Identifier: Apache-2.0
// One owner per descriptor: closed exactly once, by whoever holds it last.
#include "kvt/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace {

bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

int openDevNull() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

TEST(UniqueFd, ClosesWhenItsOwnerGoes) {
    int fd = -1;
    {
        const kvt::UniqueFd owner(openDevNull());
        fd = owner.get();
        ASSERT_TRUE(isOpen(fd));
    }
    EXPECT_FALSE(isOpen(fd));
}

TEST(UniqueFd, AMoveHandsOverWithoutClosing) {
    kvt::UniqueFd first(openDevNull());
    const int fd = first.get();
    kvt::UniqueFd second(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(second.get(), fd);
    EXPECT_TRUE(isOpen(fd));

    // Assigning over an owner closes what it held.
    kvt::UniqueFd third(openDevNull());
    const int old = third.get();
    third = std::move(second);
    EXPECT_FALSE(isOpen(old));
    EXPECT_EQ(third.get(), fd);
    EXPECT_TRUE(isOpen(fd));
}

TEST(UniqueFd, CloseSaysWhyItFailedAndLeavesItEmpty) {
    kvt::UniqueFd owner(openDevNull());
    ASSERT_EQ(::close(owner.get()), 0);  // gone behind the owner's back
    EXPECT_EQ(owner.close(), EBADF);
    EXPECT_FALSE(owner);
    EXPECT_EQ(owner.close(), 0);  // nothing left to close

    kvt::UniqueFd fine(openDevNull());
    EXPECT_EQ(fine.close(), 0);
    EXPECT_FALSE(fine);
}

}  // namespace
