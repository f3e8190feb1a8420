// SPDX-License-Identifier: Apache-2.0
// What the real outputs put on the wire, caught on 127.0.0.1 inside the test's own network
// namespace: packet layouts byte by byte, rising sequence numbers, the end of the sACN stream.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "annotated_packets.h"
#include "frame_feeder.h"
#include "kvt/testing/eventually.h"
#include "kvtcard/net/cid_store.h"
#include "kvtcard/net/net_outputs.h"
#include "loopback_capture.h"
#include "private_network.h"
#include "sealed_network_test.h"

namespace kvt::net {
namespace {

using ::testing::ElementsAreArray;
using testing::FrameFeeder;
using testing::LoopbackCapture;

class CapturedPacketsTest : public testing::SealedNetworkTest {};

TEST_F(CapturedPacketsTest, SacnAndArtNetPacketsHaveTheirLayoutsAndRisingSequenceNumbers) {
    // Both captures are bound before the outputs exist, so the first packets cannot be missed; the
    // ArtDmx check below needs the packet numbered 1.
    LoopbackCapture sacnCapture(5568);
    LoopbackCapture artnetCapture(6454);
    ASSERT_TRUE(sacnCapture.bound() && artnetCapture.bound());

    NetOutputOptions options;
    ASSERT_TRUE(takeNetOption("--sacn", "7", options));
    ASSERT_TRUE(takeNetOption("--sacn-to", "127.0.0.1", options));
    ASSERT_TRUE(takeNetOption("--artnet", "291", options));
    ASSERT_TRUE(takeNetOption("--artnet-to", "127.0.0.1", options));
    // The base address decides both the name in the sACN packets and the CID file read further
    // down.
    auto made = makeNetOutputs(options, {.base = 0x100});
    ASSERT_TRUE(made) << made.error();
    const auto outputs = std::move(made).value();
    FrameFeeder feeder({outputs[0].get(), outputs[1].get()});
    DmxFrame slots{};
    for (std::size_t c = 1; c <= 512; ++c) {
        // The product wraps as a byte: slot 1 is 3, slot 85 is 255 and slot 86 is 2. `slots` keeps
        // the same values the feeder gets, as the expected payload.
        slots[c - 1] = static_cast<std::uint8_t>(c * 3);
        feeder.set(c, slots[c - 1]);
    }
    feeder.start();

    constexpr int kFrames = 20;
    std::vector<std::vector<std::uint8_t>> sacn;
    std::vector<std::vector<std::uint8_t>> artnet;
    for (int i = 0; i < kFrames; ++i) {
        auto s = sacnCapture.receive();
        auto a = artnetCapture.receive();
        ASSERT_TRUE(s && a) << "frame " << i << " did not arrive";
        sacn.push_back(*s);
        artnet.push_back(*a);
    }
    feeder.stop();  // the stage's outputStopped(): the sACN stream ends
    // Collects what is left of the stream until the last three packets all carry 0x40 in byte 112,
    // the stream-terminated bit, or until nothing more arrives. Looking three packets back is in
    // range because the loop above has already stored 20.
    while (auto s = sacnCapture.receive()) {
        sacn.push_back(*s);
        if (sacn.back().size() > 112 && sacn.back()[112] == 0x40 &&
            sacn[sacn.size() - 2][112] == 0x40 && sacn[sacn.size() - 3][112] == 0x40)
            break;
    }

    // The CID is generated, not fixed, so the expected packets take it from the file that the
    // output has written.
    std::ifstream cidFile(state / "kvtcard" / "cid-0x100");
    std::string cidLine;
    std::getline(cidFile, cidLine);
    const auto cid = parseCidText(cidLine);
    ASSERT_TRUE(cid) << "the card's CID is kept in the user's state folder";
    // The zeroed buffer and the length of one less keep the name terminated even if the host name
    // is cut.
    char host[64] = {};
    ::gethostname(host, sizeof host - 1);
    const std::string name = std::string("KVT-Karte 0x100 (") + host + ")";

    ASSERT_GE(sacn.size(), kFrames + 3u);
    // The sACN start number is taken from the first packet, so what counts is that each later one
    // is higher by one, with a wrap after 255.
    const std::uint8_t first = sacn[0][111];
    for (std::size_t i = 0; i < sacn.size(); ++i) {
        // Just the last three packets may have the bit set: of 25 packets these are 22, 23 and 24.
        // The ones before must carry 0, and all repeat the same slots.
        const bool terminating = i + 3 >= sacn.size();
        EXPECT_THAT(sacn[i],
                    ElementsAreArray(testing::annotatedE131Packet(
                        {cid->begin(), cid->end()}, name.substr(0, 63), 7,
                        static_cast<std::uint8_t>(first + i), terminating ? 0x40 : 0x00, slots)))
            << "sACN packet " << i;
    }
    const std::uint8_t firstArt = artnet[0][12];
    EXPECT_EQ(firstArt, 1) << "ArtDmx counts from 1";
    for (std::size_t i = 0; i < artnet.size(); ++i)
        EXPECT_THAT(artnet[i], ElementsAreArray(testing::annotatedArtDmxPacket(
                                   291, static_cast<std::uint8_t>(firstArt + i), slots)))
            << "ArtDmx packet " << i;
    EXPECT_EQ(artnetCapture.receive(), std::nullopt) << "Art-Net sends nothing once stopped";
}

TEST_F(CapturedPacketsTest, UnreachableNetworkIsAnErrorNotAStall) {
    // Sockets belong to the network namespace they are made in: this thread's own, whose `lo`
    // is down, so even 127.0.0.1 cannot be reached from them.
    std::vector<std::unique_ptr<DmxOutput>> outputs;
    std::string error;
    // unshare() moves only the calling thread, so the test's own thread stays in its namespace.
    // Joining at once means that `error` and `outputs` can be read below without a lock.
    std::thread([&] {
        if (::unshare(CLONE_NEWNET) != 0) {
            // Failures are carried out as text, because an ASSERT in here would end the lambda and
            // not the test.
            error = std::strerror(errno);
            return;
        }
        NetOutputOptions options;
        for (const auto& [flag, value] : {std::pair{"--sacn", "1"},
                                          {"--sacn-to", "127.0.0.1"},
                                          {"--artnet", "0"},
                                          {"--artnet-to", "127.0.0.1"}})
            if (const auto taken = takeNetOption(flag, value, options); !taken) {
                error = taken.error();
                return;
            }
        auto made = makeNetOutputs(options, {.base = 0x100});
        if (!made) {
            error = made.error();
            return;
        }
        outputs = std::move(made).value();
    }).join();
    ASSERT_EQ(error, "");
    ASSERT_EQ(outputs.size(), 2u);

    FrameFeeder feeder({outputs[0].get(), outputs[1].get()});
    feeder.start();
    for (const auto& output : outputs) {
        // The result of the wait is ignored on purpose: the checks after it fail just the same on
        // a timeout, and they name the protocol and the actual state.
        kvt::testing::eventually([&] { return output->status().state == OutputState::Error; });
        EXPECT_EQ(output->status().state, OutputState::Error) << output->protocol();
        // Both protocols must give the same reason, so it is searched for within the detail text,
        // whatever else that contains.
        EXPECT_NE(output->status().detail.find("Netz nicht erreichbar"), std::string::npos)
            << output->status().detail;
    }
}

}  // namespace
}  // namespace kvt::net
