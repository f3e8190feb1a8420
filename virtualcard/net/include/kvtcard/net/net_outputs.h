// The network outputs of `kvtcard run`: their command-line options and how they are made.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kvtcard/dmx_output.h"
#include "kvtcard/net/status_cell.h"

namespace kvt::net {

struct NetOutputOptions {
    std::optional<std::uint16_t> sacnUniverse;    // --sacn UNIVERSE, 1..63999
    std::optional<std::string> sacnTo;            // --sacn-to HOST: unicast instead of multicast
    std::optional<std::uint16_t> artnetUniverse;  // --artnet UNIVERSE, port-address 0..32767
    std::optional<std::string> artnetTo;          // --artnet-to HOST instead of broadcast
    std::optional<std::uint32_t> olaUniverse;     // --ola UNIVERSE

    bool any() const { return sacnUniverse || artnetUniverse || olaUniverse; }
};

// Whether `flag` is one of the options above, each of which takes one value.
bool isNetOption(std::string_view flag);

// Takes `flag` with its value. Throws std::invalid_argument with a message for the user when the
// value is out of range or the option is given twice.
void takeNetOption(std::string_view flag, std::string_view value, NetOutputOptions& options);

// Everything about the card that names it on the network.
struct CardIdentity {
    std::uint16_t base = 0x100;
};

// Makes the outputs the options ask for: looks up hosts and the broadcast address and loads the
// card's sACN CID. Throws std::runtime_error with a message for the user when a target cannot
// be found (unknown host, no network for a broadcast, --sacn-to without --sacn). Warnings that
// do not stop the card go to `log`.
std::vector<std::unique_ptr<DmxOutput>> makeNetOutputs(const NetOutputOptions& options,
                                                       const CardIdentity& card,
                                                       const LogSink& log = stderrLog());

}  // namespace kvt::net
