// SPDX-License-Identifier: Apache-2.0
// A test fixture sealed in a network namespace of its own, with a fresh state folder where
// kvtcard keeps its CIDs.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "kvt/testing/needs_root.h"
#include "private_network.h"

namespace kvt::net::testing {

class SealedNetworkTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Once per process: the process moves into the namespace before it has threads.
        static const std::string error = enterPrivateNetwork();
        networkError = error;
    }
    void SetUp() override {
        KVT_SKIP_UNLESS_ROOT("the test makes a network namespace of its own");
        ASSERT_EQ(networkError, "") << "cannot seal the test's network";
        char pattern[] = "/tmp/kvtcard-state-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        state = pattern;
        ::setenv("XDG_STATE_HOME", pattern, 1);  // kvtcard keeps its CID here
    }
    void TearDown() override { std::filesystem::remove_all(state); }

    static inline std::string networkError;
    std::filesystem::path state;
};

}  // namespace kvt::net::testing
