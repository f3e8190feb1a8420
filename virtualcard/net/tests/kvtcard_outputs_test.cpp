// SPDX-License-Identifier: Apache-2.0
// End to end: values written through KVTDMX32 into a card that `kvtcard run` plugged in leave
// through its network outputs, into a real olad and onto sockets on 127.0.0.1, all inside this
// test's own network namespace.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "annotated_packets.h"
#include "kvt/testing/child_process.h"
#include "kvt/testing/eventually.h"
#include "kvt/testing/loaded_card_library.h"
#include "kvt/testing/plugged_card.h"
#include "kvtcard/frame_timing.h"
#include "kvtcard/net/cid_store.h"
#include "loopback_capture.h"
#include "olad_receiver.h"
#include "private_network.h"
#include "sealed_network_test.h"

namespace kvt::net {
namespace {

using kvt::testing::Background;
using kvt::testing::kKvtcard;
using kvt::testing::PluggedCard;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using testing::kOlaArtNetUniverse;
using testing::kOlaSacnUniverse;
using testing::LoopbackCapture;
using testing::OladReceiver;
using namespace std::chrono_literals;

// The last candidate base: the one a stray card of another program is least likely to hold.
constexpr std::int32_t kBase = 0x160;
const std::string kBaseText = "0x160";

class KvtcardOutputsTest : public testing::SealedNetworkTest {
  protected:
    static void SetUpTestSuite() {
        SealedNetworkTest::SetUpTestSuite();
        // Once per process, on the main thread that starts every kvtcard: an /etc/hosts of the
        // test's own, to which a test adds a name later.
        static const std::string error = [] {
            char pattern[] = "/tmp/kvtcard-hosts-XXXXXX";
            const int fd = ::mkstemp(pattern);
            if (fd < 0) return std::string("mkstemp failed");
            ::close(fd);
            hostsFile() = pattern;
            std::ofstream(pattern) << "127.0.0.1 localhost\n";
            return testing::enterPrivateHostsFile(pattern);
        }();
        hostsError() = error;
    }
    static std::string& hostsFile() {
        static std::string path;
        return path;
    }
    static std::string& hostsError() {
        static std::string e;
        return e;
    }
    void SetUp() override {
        SealedNetworkTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        ASSERT_EQ(hostsError(), "") << "cannot give the test its own /etc/hosts";
        ::unsetenv("KVTDMX32_HARDWARE");
        static kvt::testing::LoadedCardLibrary loaded(KVT_LIBRARY_PATH);
        library = &loaded;
    }
    std::unique_ptr<PluggedCard> plugIn(const std::vector<std::string>& args) {
        auto card = std::make_unique<PluggedCard>(kBaseText, 128, args);
        EXPECT_TRUE(card->plugged()) << card->log();
        return card;
    }
    // The desk's transmitter tick: stop, write, start.
    void tick(int channel, int value) const {
        library->vbDMXStop(kBase);
        library->setChannel(kBase, channel, value);
        library->vbDMXStart(kBase);
    }

    const kvt::testing::LoadedCardLibrary* library = nullptr;
};

struct ProtocolCase {
    const char* name;
    std::vector<std::string> args;
    unsigned olaUniverse;
};

class OladReadsTheCard : public KvtcardOutputsTest,
                         public ::testing::WithParamInterface<ProtocolCase> {};

TEST_P(OladReadsTheCard, ValuesWrittenThroughTheLibrary) {
    OladReceiver olad;
    ASSERT_EQ(olad.start({}), "") << "cannot start olad";
    const auto card = plugIn(GetParam().args);
    const unsigned u = GetParam().olaUniverse;
    library->setChannel(kBase, 1, 11);
    library->setChannel(kBase, 2, 22);
    library->setChannel(kBase, 512, 255);
    library->vbDMXStart(kBase);
    EXPECT_TRUE(olad.waitForChannel(u, 1, 11)) << card->log();
    EXPECT_TRUE(olad.waitForChannel(u, 2, 22));
    EXPECT_TRUE(olad.waitForChannel(u, 512, 255));
    tick(2, 77);
    EXPECT_TRUE(olad.waitForChannel(u, 2, 77)) << "the desk's ticks reach olad";
    EXPECT_THAT(card->log(), ::testing::Not(HasSubstr("fehlgeschlagen")));
}

INSTANTIATE_TEST_SUITE_P(
    Protocols, OladReadsTheCard,
    ::testing::Values(ProtocolCase{"sACN", {"--sacn", "1", "--sacn-to", "127.0.0.1"}, 1},
                      ProtocolCase{"ArtNet", {"--artnet", "2", "--artnet-to", "127.0.0.1"}, 2},
                      // olad drops client data for a universe nothing is patched to.
                      ProtocolCase{"OLA", {"--ola", "1"}, 1}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(KvtcardOutputsTest, PacketsHaveTheirLayoutsAndTheStreamEndsOnlyAfterALongStop) {
    LoopbackCapture sacnCapture(5568);
    LoopbackCapture artnetCapture(6454);
    ASSERT_TRUE(sacnCapture.bound() && artnetCapture.bound());
    const auto card = plugIn(
        {"--sacn", "7", "--sacn-to", "127.0.0.1", "--artnet", "0x123", "--artnet-to", "127.0.0.1"});
    DmxFrame slots{};
    for (int c = 1; c <= 512; ++c) {
        slots[static_cast<std::size_t>(c - 1)] = static_cast<std::uint8_t>(c * 5);
        library->setChannel(kBase, c, c * 5);
    }
    library->vbDMXStart(kBase);

    // Running, and the desk's ticks (a stop and a start back to back) never end the stream.
    std::vector<std::vector<std::uint8_t>> sacn;
    std::vector<std::vector<std::uint8_t>> artnet;
    for (int i = 0; i < 40; ++i) {
        if (i % 2 == 0) tick(1, 5);
        auto s = sacnCapture.receive();
        auto a = artnetCapture.receive();
        ASSERT_TRUE(s && a) << "frame " << i << " did not arrive\n" << card->log();
        sacn.push_back(*s);
        artnet.push_back(*a);
    }
    library->vbDMXStop(kBase);
    while (auto s = sacnCapture.receive()) {
        sacn.push_back(*s);
        if (sacn.back()[112] == 0x40 && sacn[sacn.size() - 2][112] == 0x40 &&
            sacn[sacn.size() - 3][112] == 0x40)
            break;
    }
    EXPECT_EQ(sacnCapture.receive(), std::nullopt) << "nothing after the end of the stream";

    std::ifstream cidFile(state / "kvtcard" / "cid-0x160");
    std::string cidLine;
    std::getline(cidFile, cidLine);
    const auto cid = parseCidText(cidLine);
    ASSERT_TRUE(cid) << "the card's CID is kept in the user's state folder";
    char host[64] = {};
    ::gethostname(host, sizeof host - 1);
    const std::string name = (std::string("KVT-Karte 0x160 (") + host + ")").substr(0, 63);

    ASSERT_GE(sacn.size(), 43u);
    const std::uint8_t first = sacn[0][111];
    for (std::size_t i = 0; i < sacn.size(); ++i) {
        // The first frames may still be on their way while the desk's first tick runs; the
        // slots never change, so every frame carries the same values.
        const bool terminating = i + 3 >= sacn.size();
        EXPECT_THAT(sacn[i],
                    ElementsAreArray(testing::annotatedE131Packet(
                        {cid->begin(), cid->end()}, name, 7, static_cast<std::uint8_t>(first + i),
                        terminating ? 0x40 : 0x00, slots)))
            << "sACN packet " << i;
    }
    const std::uint8_t firstArt = artnet[0][12];
    for (std::size_t i = 0; i < artnet.size(); ++i)
        EXPECT_THAT(artnet[i], ElementsAreArray(testing::annotatedArtDmxPacket(
                                   0x123, static_cast<std::uint8_t>(firstArt + i), slots)))
            << "ArtDmx packet " << i;
}

TEST_F(KvtcardOutputsTest, DeskTicksLeaveAtTheLineRateAndNeverCrowdTheLine) {
    LoopbackCapture capture(5568);
    ASSERT_TRUE(capture.bound());
    (void)capture.receiveWaiting();  // stamps from here on
    const auto card = plugIn({"--sacn", "1", "--sacn-to", "127.0.0.1"});
    library->vbDMXStart(kBase);
    std::this_thread::sleep_for(100ms);
    while (capture.receiveWaiting()) {
    }

    // Ten seconds of the desk's transmitter: stop, six writes, start, then 50 ms until the next.
    std::set<int> written;
    const auto end = std::chrono::steady_clock::now() + 10s;
    for (int tick = 0; std::chrono::steady_clock::now() < end; ++tick) {
        const int value = tick % 250;
        library->vbDMXStop(kBase);
        for (int c = 1; c <= 6; ++c) library->setChannel(kBase, c, c == 1 ? value : 100);
        library->vbDMXStart(kBase);
        written.insert(value);
        std::this_thread::sleep_for(50ms);
    }
    std::this_thread::sleep_for(30ms);  // the last tick's frame

    std::vector<std::chrono::nanoseconds> stamps;
    std::set<int> arrived;
    while (auto packet = capture.receiveWaiting()) {
        ASSERT_GE(packet->bytes.size(), 126u + 6u);
        EXPECT_EQ(packet->bytes[112], 0) << "the stream ended during the desk's ticks";
        stamps.push_back(packet->at);
        arrived.insert(packet->bytes[126]);
    }
    ASSERT_GE(stamps.size(), 2u) << card->log();
    const std::chrono::duration<double> span = stamps.back() - stamps.front();
    const double framesPerSecond = static_cast<double>(stamps.size() - 1) / span.count();
    // Never above the line rate, and above two frames a tick (40 a second): a stage whose
    // starts set the pace anew would send no more. The rate on a quiet machine is
    // card_net_bench's figure; a loaded test machine drops the odd frame here.
    EXPECT_LT(framesPerSecond, 44.1 + 1.0);
    EXPECT_GT(framesPerSecond, 40.5);
    std::chrono::nanoseconds closest = 1h;
    for (std::size_t i = 1; i < stamps.size(); ++i) {
        closest = std::min(closest, stamps[i] - stamps[i - 1]);
    }
    // The exact pacing rule (a period less 1 ms) is held on a test clock (stage_stop_test). Here
    // the receiver's stamps also carry the sending thread's scheduling on a loaded machine, so
    // this only catches a frame sent twice or a tick that brings its own frame.
    EXPECT_GE(closest, kvt::kFramePeriod / 2) << "two frames closer than the line allows";
    EXPECT_EQ(arrived, written) << "the values of some tick never left";
}

TEST_F(KvtcardOutputsTest, UnreachableTargetLeavesTheCardWorking) {
    // A kvtcard started from this thread's own network namespace, whose `lo` is down: even
    // 127.0.0.1 cannot be reached from there.
    std::unique_ptr<PluggedCard> card;
    std::string error;
    std::thread([&] {
        if (::unshare(CLONE_NEWNET) != 0) {
            error = std::strerror(errno);
            return;
        }
        card = plugIn(
            {"--sacn", "1", "--sacn-to", "127.0.0.1", "--artnet", "0", "--artnet-to", "127.0.0.1"});
    }).join();
    ASSERT_EQ(error, "");
    library->setChannel(kBase, 3, 33);
    library->vbDMXStart(kBase);
    std::this_thread::sleep_for(300ms);
    tick(4, 44);
    EXPECT_EQ(library->channel(kBase, 3), 33);
    EXPECT_EQ(library->channel(kBase, 4), 44);
    const std::string status = card->status();
    EXPECT_THAT(status, HasSubstr("output: running"));
    EXPECT_THAT(status, ::testing::Not(HasSubstr("frames: 0\n")));
    EXPECT_THAT(card->log(), HasSubstr("sACN 127.0.0.1:5568: Senden an 127.0.0.1:5568 "
                                       "fehlgeschlagen: Netz nicht erreichbar"));
    EXPECT_THAT(card->log(), HasSubstr("Art-Net 127.0.0.1:6454: Senden an 127.0.0.1:6454 "
                                       "fehlgeschlagen: Netz nicht erreichbar"));
}

TEST_F(KvtcardOutputsTest, ArtNetWithoutANetworkPlugsInAndSaysSo) {
    std::unique_ptr<PluggedCard> card;
    std::string error;
    std::thread([&] {
        if (::unshare(CLONE_NEWNET) != 0) {  // no interface but a `lo` that is down
            error = std::strerror(errno);
            return;
        }
        card = plugIn({"--artnet", "1"});
    }).join();
    ASSERT_EQ(error, "");
    library->vbDMXStart(kBase);
    const std::string said = "Art-Net Port-Adresse 1: kein Netz mit IPv4-Broadcast-Adresse";
    kvt::testing::eventually([&] { return card->log().find(said) != std::string::npos; }, 2s);
    EXPECT_THAT(card->log(), HasSubstr(said));
    EXPECT_THAT(card->status(), HasSubstr("output: running"));
}

struct RefusedCase {
    const char* name;
    std::vector<std::string> args;
    const char* message;
};

class KvtcardRefuses : public KvtcardOutputsTest,
                       public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(KvtcardRefuses, TargetsItCannotUseAtStart) {
    // No route leaves this namespace, so looking up a name asks no real resolver.
    std::vector<std::string> args = {"run", "--headless", "--base", kBaseText};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    Background card(kKvtcard, args);
    EXPECT_EQ(card.waitExit(), 2);
    EXPECT_THAT(card.err(), HasSubstr(GetParam().message));
    EXPECT_NE(kvt::testing::runToEnd(kKvtcard, {"status", "--base", kBaseText}).exitCode, 0)
        << "no card is plugged in";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KvtcardRefuses,
    ::testing::Values(
        RefusedCase{"noAddress", {"--sacn", "1", "--sacn-to", "0.0.0.0"}, "0.0.0.0 names no node"},
        RefusedCase{"notAHostName",
                    {"--artnet", "1", "--artnet-to", "a b"},
                    "--artnet-to 'a b' is not a host name"},
        RefusedCase{"universeOutOfRange", {"--sacn", "64000"}, "--sacn wants a number from 1"},
        RefusedCase{"targetWithoutUniverse",
                    {"--artnet-to", "127.0.0.1"},
                    "--artnet-to needs --artnet UNIVERSE"}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(KvtcardOutputsTest, NameThatResolvesOnlyLaterGetsTheValuesAndTheCardRunsMeanwhile) {
    OladReceiver olad;
    ASSERT_EQ(olad.start({.e131 = true, .artnet = false}), "") << "cannot start olad";
    const auto card = plugIn({"--sacn", "1", "--sacn-to", "late-node"});
    library->setChannel(kBase, 9, 99);
    library->vbDMXStart(kBase);
    std::this_thread::sleep_for(1500ms);  // a retry or two that find nothing
    EXPECT_THAT(card->log(), HasSubstr("sACN late-node:5568: Name wird aufgelöst …"));
    EXPECT_THAT(card->log(), HasSubstr("Name late-node nicht aufgelöst"));
    EXPECT_THAT(card->status(), HasSubstr("output: running"));

    std::ofstream(hostsFile(), std::ios::app) << "127.0.0.1 late-node\n";  // the node is up
    EXPECT_TRUE(olad.waitForChannel(kOlaSacnUniverse, 9, 99)) << card->log();
    EXPECT_THAT(card->log(), HasSubstr("late-node ist 127.0.0.1"));
    EXPECT_THAT(card->status(), HasSubstr("output: running")) << "plugged in all along";
}

// The card's MAC on the test network, as the ArtPollReply carries it. (/sys shows the
// machine's interfaces, not the namespace's.)
std::vector<std::uint8_t> bridgeMac() {
    const std::string link = testing::runCommand({"ip", "-o", "link", "show", "kvtbr0"}).output;
    std::smatch m;
    std::vector<std::uint8_t> mac;
    if (!std::regex_search(link, m, std::regex("link/ether ([0-9a-f:]{17})"))) return mac;
    std::stringstream text(m[1].str());
    for (std::string part; std::getline(text, part, ':');)
        mac.push_back(static_cast<std::uint8_t>(std::stoul(part, nullptr, 16)));
    return mac;
}

TEST_F(KvtcardOutputsTest, ArtNetFindsOladThroughArtPollSendsToItByUnicastAndAnswersItsPoll) {
    OladReceiver olad;  // a node of its own at 10.201.0.2; its port 0 outputs port-address 2
    ASSERT_EQ(olad.start({.e131 = false, .artnet = true, .artnetIp = "10.201.0.2"}), "");
    LoopbackCapture broadcast(6454, 0x0AC900FF);  // an ear on the broadcast address
    ASSERT_TRUE(broadcast.bound());
    const auto card = plugIn({"--artnet", "2"});
    library->setChannel(kBase, 1, 21);
    library->setChannel(kBase, 512, 212);
    library->vbDMXStart(kBase);
    EXPECT_TRUE(olad.waitForChannel(kOlaArtNetUniverse, 1, 21)) << card->log() << olad.log();
    EXPECT_TRUE(olad.waitForChannel(kOlaArtNetUniverse, 512, 212));

    // Once olad is known, no ArtDmx goes to the broadcast address any more (the card polls).
    std::this_thread::sleep_for(500ms);
    for (int i = 0; i < 1000 && broadcast.receive(10ms); ++i) {
    }
    int broadcastDmx = 0;
    int polls = 0;
    for (const auto end = std::chrono::steady_clock::now() + 3s;
         std::chrono::steady_clock::now() < end;) {
        const auto d = broadcast.receive(100ms);
        if (!d || d->size() < 10) continue;
        if ((*d)[8] == 0x00 && (*d)[9] == 0x50) ++broadcastDmx;
        if ((*d)[8] == 0x00 && (*d)[9] == 0x20 && d->size() == 14) ++polls;
    }
    EXPECT_EQ(broadcastDmx, 0) << "frames go to olad alone";
    EXPECT_GE(polls, 1) << "the card polls every 2.5 s";
    tick(2, 77);
    EXPECT_TRUE(olad.waitForChannel(kOlaArtNetUniverse, 2, 77)) << "and still reach olad";

    // olad polls once its output port is patched (its ArtPoll asks for replies on change,
    // flags 0x02; the card's own polls have 0): the card's reply follows on the broadcast address.
    ASSERT_EQ(olad.patchArtNetOutput(3), "");
    std::optional<std::vector<std::uint8_t>> reply;
    bool oladPolled = false;
    for (const auto end = std::chrono::steady_clock::now() + 5s;
         !reply && std::chrono::steady_clock::now() < end;) {
        const auto d = broadcast.receive(100ms);
        if (!d || d->size() < 14) continue;
        if ((*d)[9] == 0x20 && (*d)[12] == 0x02) oladPolled = true;
        if (oladPolled && (*d)[9] == 0x21 && d->size() == 239 &&
            std::string(reinterpret_cast<const char*>(d->data() + 26)) == "KVT-Karte 0x160")
            reply = d;
    }
    ASSERT_TRUE(oladPolled) << "olad did not poll\n" << olad.log();
    ASSERT_TRUE(reply) << "no ArtPollReply after olad's poll";
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    const std::string report(reinterpret_cast<const char*>(reply->data() + 108));
    EXPECT_THAT(report, ::testing::MatchesRegex("#0001 \\[[0-9]{4}\\] sendet"));
    EXPECT_THAT(*reply, ElementsAreArray(testing::annotatedArtPollReplyPacket(
                            2, bridgeMac(), "KVT-Karte 0x160",
                            std::string("KVT-Karte 0x160 (") + host + ")", true, report,
                            4)));  // BindIndex: the fourth base
}

TEST_F(KvtcardOutputsTest, SacnAnnouncesItsUniverseAlsoWhenUnicasting) {
    LoopbackCapture discovery(5568, 0xEFFFFAD6, 0x0AC90001);  // 239.255.250.214 on the bridge
    LoopbackCapture data(5568);
    ASSERT_TRUE(discovery.bound() && data.bound());
    const auto card = plugIn({"--sacn", "12", "--sacn-to", "127.0.0.1"});
    library->vbDMXStart(kBase);
    const auto packet = discovery.receive(3s);
    ASSERT_TRUE(packet) << card->log();
    std::ifstream cidFile(state / "kvtcard" / "cid-0x160");
    std::string cidLine;
    std::getline(cidFile, cidLine);
    const auto cid = parseCidText(cidLine);
    ASSERT_TRUE(cid);
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    EXPECT_THAT(*packet, ElementsAreArray(testing::annotatedE131DiscoveryPacket(
                             {cid->begin(), cid->end()},
                             std::string("KVT-Karte 0x160 (") + host + ")", {12})));
    EXPECT_TRUE(data.receive(1s)) << "the data goes by unicast as asked";
    EXPECT_EQ(discovery.receive(2s), std::nullopt) << "the next one only after 10 s";
}

TEST_F(KvtcardOutputsTest, SecondRunOnATakenBaseFailsBeforeNamingItsOutputs) {
    const auto first = plugIn({"--sacn", "1", "--sacn-to", "127.0.0.1"});
    // One language a line: the outputs' lines speak as the monitor does.
    EXPECT_THAT(
        first->log(),
        HasSubstr("kvtcard: Netzausgang sACN, Ziel 127.0.0.1:5568 (Unicast), Universum 1\n"));
    Background second(kKvtcard, {"run", "--headless", "--base", kBaseText, "--sacn", "1",
                                 "--sacn-to", "127.0.0.1"});
    EXPECT_EQ(second.waitExit(), 1);
    EXPECT_THAT(second.err(), HasSubstr("already plugged in"));
    EXPECT_THAT(second.err(), ::testing::Not(HasSubstr("Netzausgang sACN")));
}

}  // namespace
}  // namespace kvt::net
