// SPDX-License-Identifier: Apache-2.0
// The card's answers to the library's port sequences: memory, start and stop, and the rule that
// tells a stop from an address write.
#include "kvtcard/virtual_card_ports.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>

#include "kvtdmx32/card_ports.h"
#include "kvtdmx32/routing_port_space.h"

namespace kvt {
namespace {

// The model plugged in at 0x100 of an otherwise empty bus.
class ModelAt100 : public ::testing::Test, private CardSocket {
  protected:
    ModelAt100() { resetCard(*card, 128); }

    // Only base 0x100 has a card in it; for other bases the null answer means an empty socket, so
    // what a test sends to 0x100 through 0x103 is what reaches the model.
    PortSpace* cardAt(Port base) override { return base == 0x100 ? &model : nullptr; }

    std::uint64_t controlWord() { return atomicField(card->control).load(); }
    bool running() { return outputRunning(*card); }
    // ASSERT_TRUE returns from this helper only: if the start fails, the failure is recorded but
    // the calling test carries on.
    void setRunning() {
        startOutput(ports, 0x100);
        ASSERT_TRUE(running());
    }

    // The order of these members matters: the model is built on the card and the routing on the
    // bus, so card and bus must be constructed first and destroyed last.
    std::unique_ptr<CardState> card = std::make_unique<CardState>();
    VirtualCardPorts model{*card};
    EmptyBus bus;
    RoutingPortSpace ports{this, bus};
};

struct RunCase {
    const char* name;
    bool runningBefore;
    std::function<void(PortSpace&)> accesses;
    bool runningAfter;
};

// The cases turn on a 0x00 written to base+0, which is either a stop or the low half of an
// address. A base+1 write right after it makes it an address: 0x400 goes out as 0x00, then 0x04,
// and output keeps running.
const RunCase kRunCases[] = {
    {"ProbeLeavesOutputRunning", true, [](PortSpace& p) { probeCard(p); }, true},
    {"ProbeLeavesOutputStopped", false, [](PortSpace& p) { probeCard(p); }, false},
    // Low byte 0x00: the base+1 write follows at once, so this is no stop.
    {"WriteToAddressWithLowByteZeroKeepsRunning", true,
     [](PortSpace& p) { writeCardByte(p, 0x100, 0x400, 9); }, true},
    {"ReadFromAddressWithLowByteZeroKeepsRunning", true,
     [](PortSpace& p) { readCardByte(p, 0x100, 0x300); }, true},
    {"StopThenWriteIsAStop", true,
     [](PortSpace& p) {
         stopOutput(p, 0x100);
         writeCardByte(p, 0x100, 0x401, 9);
     },
     false},
    {"StopThenWriteToLowByteZeroIsAStop", true,
     [](PortSpace& p) {
         // Two zeros reach base+0 in a row here, the stop and then the low byte of 0x400. The
         // base+1 write that follows may take back only the second one, so the first stands as a
         // stop.
         stopOutput(p, 0x100);
         writeCardByte(p, 0x100, 0x400, 9);
     },
     false},
    {"StopThenProbeIsAStop", true,
     [](PortSpace& p) {
         stopOutput(p, 0x100);
         probeCard(p);
     },
     false},
    {"StopThenStartRuns", true,
     [](PortSpace& p) {
         stopOutput(p, 0x100);
         startOutput(p, 0x100);
     },
     true},
    {"StartFromStopped", false, [](PortSpace& p) { startOutput(p, 0x100); }, true},
    {"WriteToStartPortDoesNothing", true, [](PortSpace& p) { p.out(0x103, 0x55); }, true},
};

class RunStateTest : public ModelAt100, public ::testing::WithParamInterface<RunCase> {};

// No sequence in the table ends on a bare 0x00 to base+0, so by the end each stop must have been
// either confirmed or dropped without help from resolveLoneStop.
TEST_P(RunStateTest, OutputRunsAsExpected) {
    if (GetParam().runningBefore) setRunning();
    GetParam().accesses(ports);
    EXPECT_EQ(running(), GetParam().runningAfter);
    EXPECT_EQ(controlWord() & control::kStopPending, 0u) << "nothing may stay pending";
}

INSTANTIATE_TEST_SUITE_P(Sequences, RunStateTest, ::testing::ValuesIn(kRunCases),
                         [](const auto& p) { return std::string(p.param.name); });

// The first slot, 1024, is 0x400, so its zero low byte comes straight after the stop's zero.
// Output does stop in between; it is the closing start that brings it back, counted once in
// `starts`.
TEST_F(ModelAt100, DeskTickLeavesOutputRunningAndTheSixValuesInMemory) {
    setRunning();
    const std::uint64_t startsBefore = atomicField(card->starts).load();
    stopOutput(ports, 0x100);
    for (std::int16_t i = 0; i < 6; ++i) {
        writeCardByte(ports, 0x100, static_cast<std::int16_t>(1024 + i),
                      static_cast<std::int16_t>(250 - i));
    }
    startOutput(ports, 0x100);
    EXPECT_TRUE(running());
    EXPECT_EQ(atomicField(card->starts).load(), startsBefore + 1);
    for (std::uint16_t i = 0; i < 6; ++i) EXPECT_EQ(readMemory(*card, 1024 + i), 250 - i);
}

// Address 0xFFFF is -1 as the library's 16-bit integer and must still reach the last byte of
// memory. Likewise 0x80 must come back as 128, not sign-extended to -128.
TEST_F(ModelAt100, WrittenBytesReadBackThroughTheLibrarysSequences) {
    EXPECT_EQ(probeCard(ports), 0x100);
    EXPECT_EQ(readCardByte(ports, 0x100, 0), 0xAA);
    writeCardByte(ports, 0x100, static_cast<std::int16_t>(0xFFFF), 0x80);
    EXPECT_EQ(readCardByte(ports, 0x100, static_cast<std::int16_t>(0xFFFF)), 128);
    EXPECT_EQ(readMemory(*card, 0xFFFF), 0x80);
}

TEST_F(ModelAt100, StartPresentsTheTypeCodeAt1017AndYieldsIt) {
    // 0x33 is put at 1017 before each start, so a match proves that the start itself stored the
    // type code, even for type 0, which untouched memory could otherwise imitate.
    for (std::uint8_t type : {std::uint8_t{1}, std::uint8_t{128}, std::uint8_t{0}}) {
        atomicField(card->typeCode).store(type);
        writeCardByte(ports, 0x100, 1017, 0x33);  // a firmware image reaching past 1017
        EXPECT_EQ(ports.in(0x103), type);
        EXPECT_EQ(readCardByte(ports, 0x100, 1017), type);
    }
}

TEST_F(ModelAt100, AddressPortsReadBackTheLatchedAddress) {
    ports.out(0x100, 0x34);
    ports.out(0x101, 0x12);
    EXPECT_EQ(ports.in(0x100), 0x34);
    EXPECT_EQ(ports.in(0x101), 0x12);
    EXPECT_EQ(readMemory(*card, 0x1234), 0);  // reading the latch touches no memory
}

// A pending stop leaves output running until it is resolved. Resolving takes the sequence number
// of the control word that was seen, and any other number is refused with the state unchanged, so
// a timer cannot settle a stop other than the one it timed.
TEST_F(ModelAt100, LoneStopStaysPendingUntilTheTimerResolvesIt) {
    setRunning();
    stopOutput(ports, 0x100);
    const std::uint64_t word = controlWord();
    ASSERT_NE(word & control::kStopPending, 0u);
    EXPECT_FALSE(resolveLoneStop(*card, control::sequence(word) + 1)) << "a stale number";
    EXPECT_TRUE(running());
    EXPECT_TRUE(resolveLoneStop(*card, control::sequence(word)));
    EXPECT_FALSE(running());
    // Whatever comes next, the stop stands.
    readCardByte(ports, 0x100, 5);
    EXPECT_FALSE(running());
}

// A timed-out stop can still be taken back if the very next access is the base+1 write: the pair
// then forms address 0x400, output runs again and the 7 lands there.
TEST_F(ModelAt100, AddressWriteDelayedPastTheTimerIsNoStopAfterAll) {
    setRunning();
    ports.out(0x100, 0x00);  // a byte write's low address byte, then the writer is preempted
    ASSERT_TRUE(resolveLoneStop(*card, control::sequence(controlWord())));
    ASSERT_FALSE(running());
    ports.out(0x101, 0x04);
    ports.out(0x102, 7);
    EXPECT_TRUE(running());
    EXPECT_EQ(readMemory(*card, 0x400), 7);
}

// Taking back a timed-out stop restores the state from before it. Output was already stopped here,
// so the late base+1 write must not turn it on.
TEST_F(ModelAt100, TimedOutLoneStopWhileStoppedStartsNothingLater) {
    stopOutput(ports, 0x100);
    ASSERT_TRUE(resolveLoneStop(*card, control::sequence(controlWord())));
    ports.out(0x101, 0x00);
    EXPECT_FALSE(running());
}

// Addresses 0 to 299 give 300. The later writes to 1008 and 1500 lie outside the counted range,
// and the one to 20 is below the maximum, so none of them moves it.
TEST_F(ModelAt100, FirmwareByteCountIsTheHighestWrittenAddressBelow1008PlusOne) {
    EXPECT_EQ(atomicField(card->firmwareEnd).load(), 0u);
    for (std::int16_t a = 0; a < 300; ++a) writeCardByte(ports, 0x100, a, a);
    writeCardByte(ports, 0x100, 1008, 60);  // the parameter block is no firmware
    writeCardByte(ports, 0x100, 1500, 1);
    writeCardByte(ports, 0x100, 20, 1);
    EXPECT_EQ(atomicField(card->firmwareEnd).load(), 300u);
}

// The card answers a whole byte write or read at once; it must leave the card exactly as the
// three single accesses would, whatever came before (pending stops, timed-out stops, starts).
TEST(VirtualCardPorts, WholeByteAccessesActLikeTheirThreeSingleAccesses) {
    auto fused = std::make_unique<CardState>();
    auto single = std::make_unique<CardState>();
    resetCard(*fused, 1);
    resetCard(*single, 1);
    VirtualCardPorts a(*fused), b(*single);
    // The fixed seed makes each run draw the same sequence, so a failing step number can be
    // reproduced.
    std::mt19937 random(1017);
    for (int step = 0; step < 20000; ++step) {
        const auto address = static_cast<std::uint16_t>(
            random() % 4 == 0 ? (random() % 4) << 8 : random() % 2048);  // low byte 0 often
        const auto value = static_cast<Byte>(random());
        switch (random() % 6) {
            case 0:
                a.writeAt(0x100, address, value);
                // The qualified call bypasses the model's override and runs the base class
                // version, which is the three-access form being compared against.
                b.PortSpace::writeAt(0x100, address, value);
                break;
            case 1:
                ASSERT_EQ(a.readAt(0x100, address), b.PortSpace::readAt(0x100, address));
                break;
            case 2:  // start
                ASSERT_EQ(a.in(0x103), b.in(0x103));
                break;
            case 3: {  // stop, or a lone low address byte
                const Byte low = random() % 2 ? Byte{0x00} : value;
                a.out(0x100, low);
                b.out(0x100, low);
                break;
            }
            case 4: {  // the card's timer resolves a lone stop
                // Each card is resolved with the number from its own control word, as the two
                // cards are not required to count alike. With nothing pending, both must still
                // give the same answer.
                const bool ra =
                    resolveLoneStop(*fused, control::sequence(atomicField(fused->control).load()));
                const bool rb = resolveLoneStop(
                    *single, control::sequence(atomicField(single->control).load()));
                ASSERT_EQ(ra, rb) << "step " << step;
                break;
            }
            default:  // a delayed high address byte
                a.out(0x101, value);
                b.out(0x101, value);
                break;
        }
        // Only the flag bits are compared; the rest of the control word may differ between the two
        // cards.
        const auto flags = [](CardState& c) {
            return atomicField(c.control).load() & control::kFlags;
        };
        ASSERT_EQ(flags(*fused), flags(*single)) << "step " << step;
        ASSERT_EQ(atomicField(fused->addressLow).load(), atomicField(single->addressLow).load());
        ASSERT_EQ(atomicField(fused->addressHigh).load(), atomicField(single->addressHigh).load());
        ASSERT_EQ(atomicField(fused->firmwareEnd).load(), atomicField(single->firmwareEnd).load());
    }
    // Memory is compared once, after all steps; until then a difference shows only if a random
    // read happens to hit it.
    EXPECT_EQ(std::memcmp(fused->memory, single->memory, kCardMemorySize), 0);
}

}  // namespace
}  // namespace kvt
