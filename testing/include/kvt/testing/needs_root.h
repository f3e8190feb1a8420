// SPDX-License-Identifier: Apache-2.0
// Tests that need root (a network or mount namespace of their own, olad run as its own user)
// carry the CTest label `root`, and skip with this one line when run as another user.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

// In a fixture's SetUp() or a test body. CTest reports such a test as skipped (AddKvtTest.cmake).
#define KVT_SKIP_UNLESS_ROOT(why) \
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: " << (why)
