// SPDX-License-Identifier: Apache-2.0
// Which port accesses wake the output stage: a system call only when the stage sleeps waiting
// for just what the access did, never for a byte write or read.
#include "kvtcard/card_wake.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "kvtcard/virtual_card_ports.h"
#include "kvtdmx32/card_ports.h"
#include "kvtdmx32/routing_port_space.h"

namespace kvt {
namespace {

// Counts the wake calls the futex would have got.
class CountingWaker final : public StageWaker {
  public:
    void wake(CardState&) override { ++wakes; }
    int wakes = 0;
};

struct WakeCase {
    const char* name;
    bool running;            // output state before the accesses
    std::uint32_t waitsFor;  // what the sleeping stage asked for; 0 = the stage is awake
    std::function<void(PortSpace&, CardState&)> accesses;
    int wakes;
    bool bumps = true;  // whether the wake sequence moves
};

// The desk's firmware load: every byte written and read back, 0x00 low bytes included.
void firmwareLoad(PortSpace& p, CardState&) {
    for (int k = 0; k < 32766; ++k) {
        writeCardByte(p, 0x100, static_cast<std::int16_t>(k), static_cast<std::int16_t>(k * 7));
        (void)readCardByte(p, 0x100, static_cast<std::int16_t>(k));
    }
}

void deskTick(PortSpace& p, CardState&) {
    stopOutput(p, 0x100);
    for (int c = 1; c <= 6; ++c)
        writeCardByte(p, 0x100, static_cast<std::int16_t>(slotAddress(c)), 99);
    startOutput(p, 0x100);
}

const WakeCase kWakeCases[] = {
    // Not even the wake sequence moves: no read-modify-write on the load's path.
    {"FirmwareLoadWakesNoStage", true, wake::kOnRun, firmwareLoad, 0, false},
    {"FirmwareLoadWakesNoStoppedStage", false, wake::kOnRun, firmwareLoad, 0, false},
    {"StartWakesAStoppedStage", false, wake::kOnRun,
     [](PortSpace& p, CardState&) { startOutput(p, 0x100); }, 1},
    // What a running stage asks for: nothing, it wakes for its frames and times stops out then.
    {"StartLeavesARunningStageAsleep", true, 0,
     [](PortSpace& p, CardState&) { startOutput(p, 0x100); }, 0},
    {"StopLeavesARunningStageAsleep", true, 0,
     [](PortSpace& p, CardState&) { stopOutput(p, 0x100); }, 0},
    {"DeskTickLeavesARunningStageAsleep", true, 0, deskTick, 0},
    {"StopLeavesAStoppedStageAsleep", false, wake::kOnRun,
     [](PortSpace& p, CardState&) { stopOutput(p, 0x100); }, 0},
    {"ProbeLeavesAStoppedStageAsleep", false, wake::kOnRun,
     [](PortSpace& p, CardState&) { probeCard(p); }, 0},
    // The probe's first access is a 0x00 at base+0: a pending stop until base+1 follows.
    {"ProbeLeavesARunningStageAsleep", true, 0, [](PortSpace& p, CardState&) { probeCard(p); }, 0},
    // A base+1 write later than the card's timer takes the stop back: output runs again.
    {"LateAddressWriteWakesTheStoppedStage", true, wake::kOnRun,
     [](PortSpace& p, CardState& card) {
         p.out(0x100, 0x00);  // a byte write's low address byte, then the writer is preempted
         ASSERT_TRUE(resolveLoneStop(card, control::sequence(atomicField(card.control).load())));
         p.out(0x101, 0x04);
         EXPECT_TRUE(outputRunning(card));
     },
     1},
};

class StageWakes : public ::testing::TestWithParam<WakeCase>, private CardSocket {
  protected:
    StageWakes() { resetCard(*card, 128); }
    PortSpace* cardAt(Port base) override { return base == 0x100 ? &model : nullptr; }

    std::unique_ptr<CardState> card = std::make_unique<CardState>();
    CountingWaker waker;
    VirtualCardPorts model{*card, waker};
    EmptyBus bus;
    RoutingPortSpace ports{this, bus};
};

TEST_P(StageWakes, OnlyWhatTheSleepingStageWaitsFor) {
    if (GetParam().running) startOutput(ports, 0x100);
    atomicField(card->stageWaiting).store(GetParam().waitsFor);
    const std::uint32_t before = atomicField(card->wakeSequence).load();
    GetParam().accesses(ports, *card);
    EXPECT_EQ(waker.wakes, GetParam().wakes);
    // The sequence moves with every change the stage watches, woken or not: a stage about to
    // sleep sees it and looks again.
    EXPECT_EQ(atomicField(card->wakeSequence).load() != before, GetParam().bumps);
}

INSTANTIATE_TEST_SUITE_P(Accesses, StageWakes, ::testing::ValuesIn(kWakeCases),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace kvt
