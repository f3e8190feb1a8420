// SPDX-License-Identifier: Apache-2.0
// The port sequences and results of the five functions, on a bus the test populates.
#include "kvtdmx32/card_ports.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "recording_port_space.h"

namespace kvt {
namespace {

using testing::EchoingCard;
using ::testing::ElementsAreArray;
using testing::NonEchoingDevice;
using testing::RecordingPortSpace;

// One row of the table. Both functions get the same bus, populate first, so a card's latches and
// memory set up there are still in place when call runs.
struct PortCase {
    const char* name;
    std::function<void(RecordingPortSpace&)> populate;
    std::function<std::int32_t(RecordingPortSpace&)> call;
    std::int32_t result;
    // The whole recording in order, each entry ending in the newline that traceLine adds.
    std::vector<std::string> trace;
};

// The probe's three writes and one read at one candidate.
std::vector<std::string> probeAt(Port base, Byte answer) {
    // For example, probeAt(0x120, 0xFF) gives out 0x120 0x00, out 0x121 0x00, out 0x122 0xaa, in
    // 0x122 0xff. The answer is 0xAA only where the device echoes the byte just written.
    return {traceLine(false, base, 0x00), traceLine(false, Port(base + 1), 0x00),
            traceLine(false, Port(base + 2), 0xAA), traceLine(true, Port(base + 2), answer)};
}

// The bus records one flat list, so the probes are strung together in argument order; four
// candidates make sixteen entries.
std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

class CardPortsTest : public ::testing::TestWithParam<PortCase> {};

TEST_P(CardPortsTest, IssuesExactlyThesePortAccesses) {
    const PortCase& c = GetParam();
    // A new bus for each case, so no card, latch or recorded line carries over from another.
    RecordingPortSpace ports;
    c.populate(ports);
    // A wrong result does not end the test, so the trace is still compared and shows which access
    // differed.
    EXPECT_EQ(c.call(ports), c.result);
    // Length and order must match too: an extra or swapped access fails even when the result is
    // right.
    EXPECT_THAT(ports.trace, ElementsAreArray(c.trace));
}

auto nothing = [](RecordingPortSpace&) {};
// The base must be a multiple of four, because the bus finds a device by clearing the port's low
// two bits.
auto cardAt100 = [](RecordingPortSpace& p) { p.place<EchoingCard>(0x100); };

// Results are decimal and traces hex: 288 is 0x120 and 259 is 0x103. In the last case 0x7FFE + 3
// is 0x8001, which as a signed 16-bit number is 32769 - 65536 = -32767.
const PortCase kCases[] = {
    {"EmptyBus_ProbeTriesAllFourAndFindsNone", nothing, probeCard, 0,
     joined(
         {probeAt(0x100, 0xFF), probeAt(0x120, 0xFF), probeAt(0x140, 0xFF), probeAt(0x160, 0xFF)})},
    {"CardsAt120And140_ProbeStopsAtTheFirst",
     [](RecordingPortSpace& p) {
         p.place<EchoingCard>(0x120);
         // This card would echo as well; that no access to 0x140 is recorded shows the search
         // ended at 0x120.
         p.place<EchoingCard>(0x140);
     },
     probeCard, 288, joined({probeAt(0x100, 0xFF), probeAt(0x120, 0xAA)})},
    {"NonEchoingDeviceBeforeTheCard_GetsTheSameProbeAccesses",
     [](RecordingPortSpace& p) {
         p.place<NonEchoingDevice>(0x100, Byte{0x00});
         // One bit away from the pattern 0xAA, so a loose comparison would take this device for a
         // card.
         p.place<NonEchoingDevice>(0x140, Byte{0xAB});
         p.place<EchoingCard>(0x160);
     },
     probeCard, 352,
     joined(
         {probeAt(0x100, 0x00), probeAt(0x120, 0xFF), probeAt(0x140, 0xAB), probeAt(0x160, 0xAA)})},
    {"ProbeLeavesThePatternAtAddressZero",
     [](RecordingPortSpace& p) {
         p.place<EchoingCard>(0x100);
         probeCard(p);
         // Drops the probe's own four entries; the card keeps 0xAA in its memory, which the read
         // then returns as 170.
         p.trace.clear();
     },
     [](RecordingPortSpace& p) { return readCardByte(p, 0x100, 0); },
     170,
     {"out 0x100 0x00\n", "out 0x101 0x00\n", "in 0x102 0xaa\n"}},
    {"WriteSendsAddressLowHighThenTheValuesLowByte",
     cardAt100,
     [](RecordingPortSpace& p) { return writeCardByte(p, 0x100, 0x3F5, 0x1FF); },
     0,
     {"out 0x100 0xf5\n", "out 0x101 0x03\n", "out 0x102 0xff\n"}},
    {"WriteToNegativeAddressUsesAllSixteenBits",
     cardAt100,
     [](RecordingPortSpace& p) { return writeCardByte(p, 0x100, -1, 5); },
     0,
     {"out 0x100 0xff\n", "out 0x101 0xff\n", "out 0x102 0x05\n"}},
    {"ReadOfFFIs255",
     [](RecordingPortSpace& p) { p.place<EchoingCard>(0x120).memory[0x400] = 0xFF; },
     [](RecordingPortSpace& p) { return readCardByte(p, 0x120, 0x400); },
     255,
     {"out 0x120 0x00\n", "out 0x121 0x04\n", "in 0x122 0xff\n"}},
    {"ReadOf80IsUnsigned128",
     [](RecordingPortSpace& p) { p.place<EchoingCard>(0x100).memory[1017] = 0x80; },
     [](RecordingPortSpace& p) { return readCardByte(p, 0x100, 1017); },
     128,
     {"out 0x100 0xf9\n", "out 0x101 0x03\n", "in 0x102 0x80\n"}},
    {"StartReadsTheStartPortOnceAndReturnsItsNumber",
     cardAt100,
     [](RecordingPortSpace& p) { return startOutput(p, 0x100); },
     259,
     {"in 0x103 0xff\n"}},
    {"StopWritesZeroToBaseAndNothingElse",
     cardAt100,
     [](RecordingPortSpace& p) { return stopOutput(p, 0x100); },
     256,
     {"out 0x100 0x00\n"}},
    {"StartResultIsSignExtendedSixteenBits",
     nothing,
     [](RecordingPortSpace& p) { return startOutput(p, 0x7FFE); },
     -32767,
     {"in 0x8001 0xff\n"}},
};

// The case name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Protocol, CardPortsTest, ::testing::ValuesIn(kCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace kvt
