// SPDX-License-Identifier: Apache-2.0
// --interface: which interface a name or an address picks, and an output that sends only by it,
// waiting while it is absent or down.
#include <gtest/gtest.h>

#include <mutex>

#include "kvtcard/net/address_lookup.h"
#include "kvtcard/net/sacn_output.h"
#include "recording_udp_sender.h"

namespace kvt::net {
namespace {

using testing::eventually;
using testing::RecordingUdpSender;
using testing::UdpRecord;
using namespace std::chrono_literals;

// Checks how an interface is picked from a list by name or address, and how an sACN output behaves
// when its interface appears late and then changes address. The choice tests run against one fixed
// list, kLaptop, built from these entries, and need no real network. The output test replaces the
// lookup with a lambda over a variable it changes itself, and the socket with a sender that writes
// into a record. Frames sent by the test drive the output from error to sending to rebinding, and
// the record is read once the output is gone.
InterfaceEntry entry(const char* name, std::uint32_t address, bool up) {
    InterfaceEntry e;
    e.v4.name = name;
    e.v4.address = address;
    e.v4.netmask = 0xFFFFFF00;
    e.v4.broadcast = address | 0xFF;
    e.up = up;
    return e;
}

// A laptop: Wi-Fi, a VirtualBox adapter that is down, the lighting network with two addresses,
// and a bridge without IPv4.
const std::vector<InterfaceEntry> kLaptop = {
    entry("lo", 0x7F000001, true),        entry("wlan0", 0xC0A8B20A, true),
    entry("vboxnet0", 0xC0A83801, false), entry("enp3s0", 0x0A000002, true),
    entry("enp3s0", 0x0A000102, true),    entry("br0", 0, true),
};

// An address of 0 marks a case that must fail with exactly the text in problem; with any other
// address, problem is not looked at.
struct ChoiceCase {
    const char* spec;
    std::uint32_t address;  // 0: none
    const char* problem;
};

class InterfaceChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(InterfaceChoice, NameOrAddressPicksOneOrSaysWhyNot) {
    const auto found = namedInterface(GetParam().spec, kLaptop);
    if (GetParam().address == 0) {
        ASSERT_FALSE(found);
        EXPECT_EQ(found.error(), GetParam().problem);
    } else {
        ASSERT_TRUE(found) << found.error();
        EXPECT_EQ(found->address, GetParam().address);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InterfaceChoice,
    ::testing::Values(ChoiceCase{"enp3s0", 0x0A000002, ""},    // its first address
                      ChoiceCase{"10.0.1.2", 0x0A000102, ""},  // its second, by address
                      ChoiceCase{"wlan0", 0xC0A8B20A, ""},
                      ChoiceCase{"eth7", 0, "Schnittstelle eth7 nicht vorhanden"},
                      ChoiceCase{"vboxnet0", 0, "Schnittstelle vboxnet0 ist nicht aktiv"},
                      ChoiceCase{"br0", 0, "Schnittstelle br0 hat keine IPv4-Adresse"},
                      ChoiceCase{"10.9.9.9", 0, "keine Schnittstelle mit der Adresse 10.9.9.9"},
                      ChoiceCase{"192.168.56.1", 0,
                                 "Schnittstelle mit der Adresse 192.168.56.1 ist nicht aktiv"}));

// Only the form of the value is judged here, as no interface list is passed in. A partial address
// such as 10.0.0 is refused rather than taken for a name.
TEST(InterfaceChoice, OptionValues) {
    EXPECT_TRUE(checkInterfaceName("--interface", "enp3s0"));
    EXPECT_TRUE(checkInterfaceName("--interface", "10.0.0.2"));
    EXPECT_FALSE(checkInterfaceName("--interface", ""));
    EXPECT_FALSE(checkInterfaceName("--interface", "10.0.0"));
    EXPECT_FALSE(checkInterfaceName("--interface", "0.0.0.0"));
    EXPECT_FALSE(checkInterfaceName("--interface", "eth 0"));
}

TEST(InterfaceChoice, AnOutputSendsOnlyByItsInterfaceAndWaitsWhileItIsAbsent) {
    // The finder captures the mutex and present by reference, and the sender is given record. All
    // three are declared before the output, so they outlive it even if an assertion ends the test
    // early.
    std::mutex mutex;
    std::optional<LocalInterface> present;
    UdpRecord record;
    SacnSettings s;
    s.universe = 1;
    s.announce = false;
    s.interfaceSpec = "enp3s0";
    s.findInterface = [&]() -> Result<LocalInterface> {
        std::lock_guard lock(mutex);
        if (!present) return fail("Schnittstelle enp3s0 nicht vorhanden");
        return *present;
    };
    auto out =
        std::make_unique<SacnOutput>(s, std::make_unique<RecordingUdpSender>(record), LogSink{});
    // With present still empty the lookup fails, and its text must reach both the status and
    // interfaceUsed, which puts the requested name in front.
    out->sendFrame(DmxFrame{});
    EXPECT_EQ(out->status().state, OutputState::Error);
    EXPECT_EQ(out->status().detail, "Schnittstelle enp3s0 nicht vorhanden");
    EXPECT_EQ(out->interfaceUsed(), "enp3s0: Schnittstelle enp3s0 nicht vorhanden");
    EXPECT_TRUE(record.snapshot().empty()) << "nothing by another interface";

    const auto comeUp = [&](std::uint32_t address) {
        std::lock_guard lock(mutex);
        present = kLaptop[3].v4;
        present->address = address;
    };
    comeUp(0x0A000002);
    // Every poll sends another frame, so the output may take several frames to notice the
    // interface.
    ASSERT_TRUE(eventually([&] {
        out->sendFrame(DmxFrame{});
        return out->status().state == OutputState::Sending;
    }));
    EXPECT_EQ(out->interfaceUsed(), "enp3s0 (10.0.0.2)");
    // Its address changes: the socket is bound anew, once.
    comeUp(0x0A000003);
    ASSERT_TRUE(eventually([&] {
        out->sendFrame(DmxFrame{});
        return out->interfaceUsed() == "enp3s0 (10.0.0.3)";
    }));
    out->sendFrame(DmxFrame{});
    // The output is destroyed before the record is locked and read, so it can add nothing during
    // the checks.
    out.reset();
    std::lock_guard lock(record.mutex);
    // One entry for each address. The repeated frames in between, and the one after the change,
    // must not add a third.
    EXPECT_EQ(record.sendsFrom, (std::vector<std::string>{"enp3s0", "enp3s0"}));
    EXPECT_FALSE(record.sent.empty());
}

}  // namespace
}  // namespace kvt::net
