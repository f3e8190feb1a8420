// SPDX-License-Identifier: Apache-2.0
// Routing: a plugged-in card takes its four ports; everything else goes to the fallback bus.
#include "kvtdmx32/routing_port_space.h"

#include <gtest/gtest.h>

#include "kvtdmx32/card_ports.h"
#include "recording_port_space.h"

namespace kvt {
namespace {

class OneSocket final : public CardSocket {
  public:
    PortSpace* cardAt(Port base) override { return base == pluggedAt ? card : nullptr; }
    Port pluggedAt = 0;
    PortSpace* card = nullptr;
};

TEST(RoutingPortSpace, PluggedCardAnswersItsFourPortsAndNothingElse) {
    testing::RecordingPortSpace card, bus;
    card.place<testing::EchoingCard>(0x140);
    OneSocket socket;
    socket.pluggedAt = 0x140;
    socket.card = &card;
    RoutingPortSpace ports(&socket, bus);

    EXPECT_EQ(probeCard(ports), 0x140);
    EXPECT_EQ(card.trace.size(), 4u);  // only the probe's accesses at 0x140..0x143
    EXPECT_EQ(bus.trace.size(), 8u);   // 0x100 and 0x120
    ports.in(0x144);
    EXPECT_EQ(bus.trace.back(), "in 0x144 0xff\n");

    socket.card = nullptr;  // unplugged: the base reads like the empty bus again
    EXPECT_EQ(probeCard(ports), 0);
}

TEST(RoutingPortSpace, WithoutSocketsEverythingGoesToTheBus) {
    testing::RecordingPortSpace bus;
    RoutingPortSpace ports(nullptr, bus);
    EXPECT_EQ(probeCard(ports), 0);
    EXPECT_EQ(bus.trace.size(), 16u);
}

}  // namespace
}  // namespace kvt
