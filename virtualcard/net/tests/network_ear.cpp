// SPDX-License-Identifier: Apache-2.0
// Listens to the sealed network (see private_network.h) for a while: to Art-Net on its broadcast
// address 10.201.0.255 and on olad's node address 10.201.0.2, and to sACN universe discovery on
// the bridge. Prints one line per packet, for checks of programs this build cannot link with,
// such as kvtcard.exe under Wine:
//   ArtPoll
//   ArtPollReply 10.201.0.1 0a:1b:2c:3d:4e:5f KVT-Karte 0x100     (IP, MAC, short name)
//   ArtDmx 10.201.0.255 2 10,20,30                                 (to, port-address, slots 1-3)
//   Discovery 1 KVT-Karte 0x100 (host)                             (universe, source name)
//   sACN 1 100 KVT-Karte 0x100 (host) 10,20,30                     (universe 1's multicast:
//   sACN 1 100 KVT-Karte 0x100 (host) terminated                    priority, name, slots 1-3)
//   kvtcard_network_ear SECONDS
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kvtcard/net/artnet_packet.h"
#include "kvtcard/net/e131_packet.h"
#include "loopback_capture.h"

namespace {

using namespace kvt::net;

void print(const std::vector<std::uint8_t>& d, const char* to) {
    const std::uint8_t* b = d.data();
    const auto opCode = artNetOpCode(d);
    if (opCode == kOpPoll) {
        std::printf("ArtPoll\n");
    } else if (opCode == kOpDmx && d.size() >= 21) {
        // Port-address at 14 (little-endian), slots from 18.
        std::printf("ArtDmx %s %u %u,%u,%u\n", to, b[14] | (b[15] << 8), b[18], b[19], b[20]);
    } else if (opCode == kOpPollReply && d.size() >= 207) {
        // IP at 10, short name at 26 (18 bytes, NUL-terminated), MAC at 201.
        const std::string field(reinterpret_cast<const char*>(b + 26), 18);
        std::printf("ArtPollReply %u.%u.%u.%u %02x:%02x:%02x:%02x:%02x:%02x %s\n", b[10], b[11],
                    b[12], b[13], b[201], b[202], b[203], b[204], b[205], b[206],
                    field.substr(0, field.find('\0')).c_str());
    }
    std::fflush(stdout);
}

void printDiscovery(const std::vector<std::uint8_t>& d) {
    // Source name at 44 (64 bytes, NUL-terminated); the first listed universe at 120.
    if (d.size() < 122) return;
    const std::string field(reinterpret_cast<const char*>(d.data() + 44), 64);
    std::printf("Discovery %u %s\n", (d[120] << 8) | d[121],
                field.substr(0, field.find('\0')).c_str());
    std::fflush(stdout);
}

// Universe 1's data packets on its multicast group: the root vector's last byte at 21, the
// framing vector's at 43, priority at 108, options at 112 (0x40: Stream_Terminated), universe
// at 113, slots from 126.
void printData(const std::vector<std::uint8_t>& d) {
    if (d.size() < 129 || d[21] != 4 || d[43] != 2) return;  // E1.31 data, DMX data
    const std::string field(reinterpret_cast<const char*>(d.data() + 44), 64);
    std::printf("sACN %u %u %s ", (d[113] << 8) | d[114], d[108],
                field.substr(0, field.find('\0')).c_str());
    if ((d[112] & 0x40) != 0)
        std::printf("terminated\n");
    else
        std::printf("%u,%u,%u\n", d[126], d[127], d[128]);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace std::chrono;
    if (argc != 2) {
        std::fprintf(stderr, "usage: kvtcard_network_ear SECONDS\n");
        return 2;
    }
    testing::LoopbackCapture broadcast(kArtNetPort, 0x0AC900FF);
    testing::LoopbackCapture node(kArtNetPort, 0x0AC90002, 0, "kvtbr0");
    testing::LoopbackCapture discovery(kE131Port, 0xEFFFFAD6, 0x0AC90001);  // 239.255.250.214
    testing::LoopbackCapture universe1(kE131Port, e131MulticastGroup(1), 0x0AC90001);
    if (!broadcast.bound() || !node.bound() || !discovery.bound() || !universe1.bound()) {
        std::fprintf(stderr,
                     "cannot listen on 10.201.0.255, 10.201.0.2, 239.255.250.214 or 239.255.0.1\n");
        return 1;
    }
    const auto end = steady_clock::now() + seconds(std::atoi(argv[1]));
    while (steady_clock::now() < end) {
        if (const auto d = broadcast.receive(milliseconds(5))) print(*d, "10.201.0.255");
        if (const auto d = node.receive(milliseconds(5))) print(*d, "10.201.0.2");
        if (const auto d = discovery.receive(milliseconds(5))) printDiscovery(*d);
        while (const auto d = universe1.receive(milliseconds(0))) printData(*d);
    }
    return 0;
}
