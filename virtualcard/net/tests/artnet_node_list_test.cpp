// SPDX-License-Identifier: Apache-2.0
// Which nodes the card unicasts to: those that answered lately and output its port-address.
#include "kvtcard/net/artnet_node_list.h"

#include <gtest/gtest.h>

namespace kvt::net {
namespace {

using namespace std::chrono_literals;
using Clock = ArtNetNodeList::Clock;

TEST(ArtNetNodeList, NodesThatOutputThePortAddressEachOnce) {
    ArtNetNodeList list;
    const Clock::time_point t0{};
    list.heard({.ip = 0x0A000003, .bindIndex = 1, .outputs = {1, 2}}, t0);
    list.heard({.ip = 0x0A000002, .bindIndex = 1, .outputs = {1}}, t0);
    list.heard({.ip = 0x0A000002, .bindIndex = 2, .outputs = {1, 5}}, t0);  // same node, 2nd device
    list.heard({.ip = 0x0A000004, .bindIndex = 1, .outputs = {5}}, t0);
    EXPECT_EQ(list.nodesFor(1), (std::vector<std::uint32_t>{0x0A000002, 0x0A000003}));
    EXPECT_EQ(list.nodesFor(9), std::vector<std::uint32_t>{});

    // A node that is set to another port-address no longer gets the frames.
    list.heard({.ip = 0x0A000003, .bindIndex = 1, .outputs = {2}}, t0);
    EXPECT_EQ(list.nodesFor(1), std::vector<std::uint32_t>{0x0A000002});
}

TEST(ArtNetNodeList, ANodeThatStopsAnsweringIsDropped) {
    ArtNetNodeList list;
    const Clock::time_point t0{};
    list.heard({.ip = 1, .bindIndex = 1, .outputs = {1}}, t0);
    list.heard({.ip = 2, .bindIndex = 1, .outputs = {1}}, t0 + 4s);
    list.forget(t0 + 5500ms, 5500ms);
    EXPECT_EQ(list.nodesFor(1), (std::vector<std::uint32_t>{1, 2})) << "both answered in time";
    list.forget(t0 + 5501ms, 5500ms);
    EXPECT_EQ(list.nodesFor(1), std::vector<std::uint32_t>{2});
}

}  // namespace
}  // namespace kvt::net
