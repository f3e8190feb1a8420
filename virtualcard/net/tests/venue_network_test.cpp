// SPDX-License-Identifier: Apache-2.0
// `kvtcard run` on a machine with two networks, as a laptop at a venue has them: the test's
// sealed network gets two veth links, kvtva (10.210.1.1/24) and kvtvb (10.210.2.1/24), whose
// other ends lie in two namespaces of their own, each with receivers; olad listens on kvtva.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "frame_feeder.h"
#include "kvt/testing/eventually.h"
#include "kvt/testing/loaded_card_library.h"
#include "kvt/testing/plugged_card.h"
#include "kvtcard/net/sacn_output.h"
#include "loopback_capture.h"
#include "olad_receiver.h"
#include "private_network.h"
#include "sealed_network_test.h"

namespace kvt::net {
namespace {

using kvt::testing::PluggedCard;
using testing::kOlaSacnUniverse;
using testing::LoopbackCapture;
using testing::OladReceiver;
using testing::runCommand;
using namespace std::chrono_literals;

constexpr std::int32_t kBase = 0x160;
constexpr std::uint32_t kGroup1 = 0xEFFF0001;  // 239.255.0.1, universe 1
constexpr std::uint32_t kCardA = 0x0AD20101;   // 10.210.1.1 on kvtva
constexpr std::uint32_t kSideA = 0x0AD20102;   // 10.210.1.2, its other end
constexpr std::uint32_t kCardB = 0x0AD20201;   // 10.210.2.1 on kvtvb
constexpr std::uint32_t kSideB = 0x0AD20202;   // 10.210.2.2

std::string sideName(char side) {
    return std::string("kvtv") + side + "-" + std::to_string(::getpid());
}

// Both links; the names of the far namespaces hold this process's id, and they live in a mount
// namespace of the test's own, so they go with the test however it ends.
std::string makeTwoNetworks() {
    if (::unshare(CLONE_NEWNS) != 0)
        return std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("making / private: ") + std::strerror(errno);
    // `ip netns add` leaves a file in /run/netns; in a tmpfs of the test's own it goes with the
    // test, and a later test whose process has the same id finds no stale one there.
    ::mkdir("/run/netns", 0755);
    if (::mount("kvtvenue", "/run/netns", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0)
        return std::string("a tmpfs on /run/netns: ") + std::strerror(errno);
    for (const char side : {'a', 'b'}) {
        const std::string ns = sideName(side);
        const std::string link = std::string("kvtv") + side;
        const std::string net = side == 'a' ? "10.210.1." : "10.210.2.";
        const std::vector<std::vector<std::string>> steps = {
            {"ip", "netns", "add", ns},
            {"ip", "link", "add", link, "type", "veth", "peer", "name", link + "-p", "netns", ns},
            {"ip", "addr", "add", net + "1/24", "dev", link},
            {"ip", "link", "set", link, "up"},
            {"ip", "-n", ns, "link", "set", "lo", "up"},
            {"ip", "-n", ns, "addr", "add", net + "2/24", "dev", link + "-p"},
            {"ip", "-n", ns, "link", "set", link + "-p", "up"},
        };
        for (const auto& step : steps) {
            const auto r = runCommand(step);
            if (r.exitCode != 0) return step[0] + " " + step[1] + " " + step[2] + ": " + r.output;
        }
    }
    return {};
}

// A capture made in the far namespace of `side`: its socket stays there.
std::unique_ptr<LoopbackCapture> captureAt(char side, std::uint16_t port, std::uint32_t address,
                                           std::uint32_t interface = 0) {
    std::unique_ptr<LoopbackCapture> capture;
    std::thread([&] {
        const int ns = ::open(("/run/netns/" + sideName(side)).c_str(), O_RDONLY | O_CLOEXEC);
        if (ns < 0 || ::setns(ns, CLONE_NEWNET) != 0) return;
        ::close(ns);
        capture = std::make_unique<LoopbackCapture>(port, address, interface);
    }).join();
    return capture;
}

// sACN data packets of universe 1 caught within `time`, with their bytes.
std::vector<std::vector<std::uint8_t>> dataPackets(LoopbackCapture& capture,
                                                   std::chrono::milliseconds time) {
    std::vector<std::vector<std::uint8_t>> packets;
    for (const auto end = std::chrono::steady_clock::now() + time;
         std::chrono::steady_clock::now() < end;) {
        const auto d = capture.receive(50ms);
        if (d && d->size() == 638 && (*d)[113] == 0 && (*d)[114] == 1) packets.push_back(*d);
    }
    return packets;
}

class VenueNetworkTest : public testing::SealedNetworkTest {
  protected:
    static void SetUpTestSuite() {
        SealedNetworkTest::SetUpTestSuite();
        static const std::string error = networkError.empty() ? makeTwoNetworks() : "";
        linksError = error;
    }
    void SetUp() override {
        SealedNetworkTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        ASSERT_EQ(linksError, "") << "cannot make the two networks";
        ::unsetenv("KVTDMX32_HARDWARE");
        static kvt::testing::LoadedCardLibrary loaded(KVT_LIBRARY_PATH);
        library = &loaded;
    }
    std::unique_ptr<PluggedCard> plugIn(const std::vector<std::string>& args,
                                        const std::string& base = "0x160") {
        auto card = std::make_unique<PluggedCard>(base, 128, args);
        EXPECT_TRUE(card->plugged()) << card->log();
        return card;
    }
    void startWith(int value, std::int32_t base = kBase) const {
        library->setChannel(base, 1, value);
        library->vbDMXStart(base);
    }

    static inline std::string linksError;
    const kvt::testing::LoadedCardLibrary* library = nullptr;
};

struct InterfaceCase {
    const char* name;
    const char* interface;  // --interface as the user gives it
    bool sideA;             // the chosen one is kvtva
};

class MulticastByInterface : public VenueNetworkTest,
                             public ::testing::WithParamInterface<InterfaceCase> {};

TEST_P(MulticastByInterface, LeavesOnlyByTheChosenInterfaceWithItsPriorityAndName) {
    OladReceiver olad;
    ASSERT_EQ(olad.start({.e131 = true, .artnet = false, .e131Ip = "10.210.1.1"}), "");
    auto a = captureAt('a', 5568, kGroup1, kSideA);
    auto b = captureAt('b', 5568, kGroup1, kSideB);
    ASSERT_TRUE(a && a->bound() && b && b->bound());
    const auto card = plugIn({"--sacn", "1", "--interface", GetParam().interface, "--sacn-priority",
                              "150", "--sacn-name", "Pult links – Bühne"});
    startWith(42);
    auto& chosen = GetParam().sideA ? *a : *b;
    auto& other = GetParam().sideA ? *b : *a;
    const auto packets = dataPackets(chosen, 1500ms);
    EXPECT_GE(packets.size(), 50u) << card->log();
    EXPECT_TRUE(dataPackets(other, 300ms).empty()) << "multicast out of the other interface";
    ASSERT_FALSE(packets.empty());
    const auto& p = packets.back();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&p[44])), "Pult links – Bühne");
    EXPECT_EQ(p[108], 150) << "priority";
    EXPECT_EQ(p[126], 42) << "slot 1";
    // olad listens on kvtva alone.
    EXPECT_EQ(olad.waitForChannel(kOlaSacnUniverse, 1, 42, 2s), GetParam().sideA) << olad.log();
    const std::string via = GetParam().sideA ? "kvtva (10.210.1.1)" : "kvtvb (10.210.2.1)";
    EXPECT_NE(card->log().find("sendet über " + via), std::string::npos) << card->log();
    // `kvtcard status`, another process, says it too.
    EXPECT_TRUE(kvt::testing::eventually([&] {
        return card->status().find("output sACN: 239.255.0.1:5568, Universum 1; sendet; über " +
                                   via + "\n") != std::string::npos;
    })) << card->status();
}

INSTANTIATE_TEST_SUITE_P(Cases, MulticastByInterface,
                         ::testing::Values(InterfaceCase{"ByName", "kvtva", true},
                                           InterfaceCase{"ByAddress", "10.210.2.1", false}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(VenueNetworkTest, AnInterfaceThatComesLaterIsSaidAndThenUsed) {
    auto a = captureAt('a', 5568, kGroup1, kSideA);
    ASSERT_TRUE(a && a->bound());
    ASSERT_EQ(runCommand({"ip", "link", "set", "kvtva", "down"}).exitCode, 0);
    const auto card = plugIn({"--sacn", "1", "--interface", "kvtva"});
    startWith(9);
    std::this_thread::sleep_for(500ms);
    EXPECT_NE(card->log().find("Schnittstelle kvtva ist nicht aktiv"), std::string::npos)
        << card->log();
    ASSERT_EQ(runCommand({"ip", "link", "set", "kvtva", "up"}).exitCode, 0);
    EXPECT_GE(dataPackets(*a, 3000ms).size(), 20u) << card->log();
}

TEST_F(VenueNetworkTest, EverySacnTargetGetsEveryFrame) {
    auto a = captureAt('a', 5568, INADDR_ANY);
    auto b = captureAt('b', 5568, INADDR_ANY);
    ASSERT_TRUE(a && a->bound() && b && b->bound());
    const auto card = plugIn({"--sacn", "1", "--sacn-to", "10.210.1.2", "--sacn-to", "10.210.2.2"});
    startWith(7);
    std::this_thread::sleep_for(200ms);  // past the first frames, which one side may miss
    const auto atA = dataPackets(*a, 1500ms);
    const auto atB = dataPackets(*b, 1600ms);
    ASSERT_GE(atA.size(), 50u) << card->log();
    // Every sequence number that reached A reached B: one packet for both, every frame.
    std::set<std::uint8_t> seenAtB;
    for (const auto& p : atB) seenAtB.insert(p[111]);
    for (std::size_t i = 1; i + 1 < atA.size(); ++i)
        EXPECT_TRUE(seenAtB.count(atA[i][111])) << "sequence " << int(atA[i][111]);
    // Without --interface, status says which one the system takes for the first target.
    EXPECT_TRUE(kvt::testing::eventually([&] {
        return card->status().find(
                   "output sACN: 10.210.1.2:5568 (Unicast); 10.210.2.2:5568 (Unicast), "
                   "Universum 1; sendet; über kvtva (10.210.1.1), vom System gewählt\n") !=
               std::string::npos;
    })) << card->status();
}

// What olad takes for universe 1 a while after the card's output stopped, while a second
// source at a lower priority (a backup console) sends 5 on channel 1: olad follows the card for
// as long as its stream lives, and the backup once it ends.
struct StopCase {
    const char* name;
    const char* onStop;
    int channel1;  // what olad has 10 s after the stop
};

class OladAfterAStop : public VenueNetworkTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(OladAfterAStop, HoldKeepsTheLookReleaseHandsOver) {
    OladReceiver olad;
    ASSERT_EQ(olad.start({.e131 = true, .artnet = false}), "");
    SacnSettings backup;
    backup.universe = 1;
    backup.unicast.push_back({Ipv4Endpoint{0x7F000001, kE131Port}, {}});
    backup.cid.fill(0xB0);
    backup.sourceName = "Ersatzpult";
    backup.priority = 50;
    backup.announce = false;
    SacnOutput backupOutput(backup, openUdpSender(), LogSink{});
    testing::FrameFeeder feeder({&backupOutput});
    feeder.set(1, 5);
    feeder.start();
    ASSERT_TRUE(olad.waitForChannel(kOlaSacnUniverse, 1, 5)) << olad.log();

    const auto card =
        plugIn({"--sacn", "1", "--sacn-to", "127.0.0.1", "--on-stop", GetParam().onStop});
    EXPECT_NE(card->status().find(std::string("on stop: ") + GetParam().onStop), std::string::npos)
        << card->status();
    startWith(42);
    ASSERT_TRUE(olad.waitForChannel(kOlaSacnUniverse, 1, 42)) << "priority 100 over 50\n"
                                                              << card->log() << olad.log();
    library->vbDMXStop(kBase);  // the desk's "DMX Stop", with nothing after it
    // olad lets a source go 2.5 s after its last packet; hold must outlast that by far.
    std::this_thread::sleep_for(10s);
    const auto dmx = olad.dmx(kOlaSacnUniverse);
    ASSERT_TRUE(dmx && !dmx->empty()) << olad.log();
    EXPECT_EQ((*dmx)[0], GetParam().channel1) << olad.log();
}

INSTANTIATE_TEST_SUITE_P(Cases, OladAfterAStop,
                         ::testing::Values(StopCase{"Hold", "hold", 42},
                                           StopCase{"Release", "release", 5}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(VenueNetworkTest, TwoCardsOnOneHostAnswerArtPollAsTwoNodes) {
    // The Art-Net network of the sealed namespace (kvtbr0, 10.201.0.0/24): both cards on
    // 10.201.0.1, a node tool polling from 10.201.0.3.
    LoopbackCapture tool(6454, 0x0AC900FF);  // the network's broadcast address
    ASSERT_TRUE(tool.bound());
    const auto first = plugIn({"--artnet", "0", "--interface", "kvtbr0"}, "0x140");
    const auto second = plugIn({"--artnet", "1", "--interface", "10.201.0.1"}, "0x160");
    std::map<std::pair<std::uint32_t, int>, std::string> nodes;  // (IP, BindIndex) -> short name
    for (const auto end = std::chrono::steady_clock::now() + 6s;
         nodes.size() < 2 && std::chrono::steady_clock::now() < end;) {
        const auto d = tool.receive(100ms);
        if (!d || d->size() != 239 || (*d)[9] != 0x21) continue;
        const std::uint32_t ip =
            std::uint32_t{(*d)[10]} << 24 | (*d)[11] << 16 | (*d)[12] << 8 | (*d)[13];
        nodes[{ip, (*d)[211]}] = reinterpret_cast<const char*>(&(*d)[26]);
    }
    const std::map<std::pair<std::uint32_t, int>, std::string> expected = {
        {{0x0AC90001, 3}, "KVT-Karte 0x140"}, {{0x0AC90001, 4}, "KVT-Karte 0x160"}};
    EXPECT_EQ(nodes, expected) << first->log() << second->log();
}

}  // namespace
}  // namespace kvt::net
