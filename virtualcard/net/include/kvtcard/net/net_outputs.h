// SPDX-License-Identifier: Apache-2.0
// The network outputs of `kvtcard run`: their command-line options and how they are made.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kvt/result.h"
#include "kvtcard/dmx_output.h"
#include "kvtcard/frame_timing.h"
#include "kvtcard/net/status_cell.h"

namespace kvt::net {

struct NetOutputOptions {
    std::optional<std::uint16_t> sacnUniverse;    // --sacn UNIVERSE, 1..63999
    std::vector<std::string> sacnTo;              // --sacn-to HOST...: unicast instead of multicast
    std::optional<std::uint8_t> sacnPriority;     // --sacn-priority 0..200
    std::optional<std::string> sacnName;          // --sacn-name TEXT, the source name
    std::optional<std::uint16_t> artnetUniverse;  // --artnet UNIVERSE, port-address 0..32767
    std::vector<std::string> artnetTo;            // --artnet-to HOST...: fixed nodes instead of
                                                  // the nodes found
    bool artnetBroadcast = false;                 // --artnet-broadcast: never unicast
    std::optional<std::uint32_t> olaUniverse;     // --ola UNIVERSE
    std::optional<OnStop> onStop;                 // --on-stop release|hold
    std::optional<std::string> interfaceAll;      // --interface NAME|ADDRESS: every output's
    std::optional<std::string> sacnInterface;     // --sacn-interface: sACN's, before --interface
    std::optional<std::string> artnetInterface;   // --artnet-interface: Art-Net's

    bool any() const { return sacnUniverse || artnetUniverse || olaUniverse; }
};

// Whether `flag` is one of the options above that take one value.
bool isNetOption(std::string_view flag);
// Whether `flag` is one of the options above that take none.
bool isNetSwitch(std::string_view flag);

// Takes `flag` with its value, or a switch. A Failure with a message for the user when the value is
// out of range or malformed, or the option is given twice (--sacn-to and
// --artnet-to may be given for several targets, but not one target twice). A host name
// is only checked for its form here: whether it resolves is for the output to find out.
Result<void> takeNetOption(std::string_view flag, std::string_view value,
                           NetOutputOptions& options);
Result<void> takeNetSwitch(std::string_view flag, NetOutputOptions& options);

// The options together: a Failure when one needs another that is missing (--sacn-to without
// --sacn) or two exclude each other.
Result<void> checkNetOptions(const NetOutputOptions& options);

// Everything about the card that names it on the network.
struct CardIdentity {
    std::uint16_t base = 0x100;
};

// Makes the outputs the options ask for and loads the card's
// sACN CID. Targets are found by the outputs themselves, on their own threads: a name that
// does not resolve yet or a network that is not up yet shows in the output's status, never
// here. Warnings that do not stop the card go to `log`. A Failure when the options do not pass
// checkNetOptions or OLA's client cannot be had; throws std::system_error only when the system
// gives no socket at all.
Result<std::vector<std::unique_ptr<DmxOutput>>> makeNetOutputs(const NetOutputOptions& options,
                                                               const CardIdentity& card,
                                                               const LogSink& log = stderrLog());

}  // namespace kvt::net
