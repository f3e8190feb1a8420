// SPDX-License-Identifier: Apache-2.0
// Option parsing and the factory for the sACN, Art-Net and OLA outputs.
#include "kvtcard/net/net_outputs.h"

#include <algorithm>
#include <cstdio>

#include "kvt/parse_number.h"
#include "kvtcard/net/address_lookup.h"
#include "kvtcard/net/artnet_output.h"
#include "kvtcard/net/card_names.h"
#include "kvtcard/net/cid_store.h"
#include "kvtcard/net/ola_output.h"
#include "kvtcard/net/sacn_output.h"
#include "kvtcard/net/utf8_prefix.h"

namespace kvt::net {
namespace {

// Decimal or 0x hex, like every number kvtcard takes; a bad one names its flag.
Result<std::uint32_t> numberOption(std::string_view flag, std::string_view value, std::uint32_t low,
                                   std::uint32_t high) {
    const auto n = parseNumber(value, low, high);
    if (!n)
        return fail(std::string(flag) + " wants a number from " + std::to_string(low) + " to " +
                    std::to_string(high) + ", not '" + std::string(value) + "'");
    return static_cast<std::uint32_t>(*n);
}

// The slot itself records that the flag was seen, so a second one fails even if it repeats the
// same value, and the first value stays.
template <typename T>
Result<void> setOnce(std::optional<T>& slot, std::string_view flag, T value) {
    if (slot) return fail(std::string(flag) + " is given twice");
    slot = std::move(value);
    return {};
}

// A number option in low..high, as a T, given once.
template <typename T>
Result<void> setNumberOnce(std::optional<T>& slot, std::string_view flag, std::string_view value,
                           std::uint32_t low, std::uint32_t high) {
    // The range is checked before the slot, so a repeated flag with a bad number is reported for
    // its number, not for the repeat.
    const auto n = numberOption(flag, value, low, high);
    if (!n) return n.failure();
    return setOnce(slot, flag, static_cast<T>(*n));
}

// A source name is shown by every receiver and tool: text, not bytes.
Result<void> checkSourceName(std::string_view value) {
    if (value.empty()) return fail("--sacn-name wants a name");
    // The cast to unsigned char matters: where char is signed, the bytes of a multi-byte UTF-8
    // character are negative and would count as control characters below 0x20.
    if (!isValidUtf8(value) || std::any_of(value.begin(), value.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
        }))
        return fail("--sacn-name wants UTF-8 text without control characters");
    return {};
}

// The CID identifies a source to sACN receivers. Without a state directory the output still runs,
// but with a random CID, so the card looks like a new source at each run. A warning from
// loadOrCreateCid is logged and the CID it returned is used all the same.
Cid cardCid(std::uint16_t base, const LogSink& log) {
    const auto directory = defaultStateDirectory();
    if (!directory) {
        if (log) log(directory.error() + ": this run's sACN CID is not kept");
        return makeRandomCid();
    }
    std::string warning;
    const Cid cid = loadOrCreateCid(*directory, base, warning);
    if (!warning.empty() && log) log(warning);
    return cid;
}

}  // namespace

// The flags that take a value, which takeNetOption stores. A flag added here needs a branch there
// too, or it ends in the "unknown option" failure.
bool isNetOption(std::string_view flag) {
    return flag == "--sacn" || flag == "--sacn-to" || flag == "--sacn-priority" ||
           flag == "--sacn-name" || flag == "--artnet" || flag == "--artnet-to" ||
           flag == "--ola" || flag == "--on-stop" || flag == "--interface" ||
           flag == "--sacn-interface" || flag == "--artnet-interface";
}

// Kept apart from isNetOption because no value follows the flag; takeNetSwitch is its counterpart.
bool isNetSwitch(std::string_view flag) { return flag == "--artnet-broadcast"; }

// Checks and stores one option by itself. Rules between options wait for checkNetOptions, so the
// flags may come in any order. A failure leaves options as it was.
Result<void> takeNetOption(std::string_view flag, std::string_view value,
                           NetOutputOptions& options) {
    if (flag == "--sacn")
        return setNumberOnce(options.sacnUniverse, flag, value, kE131MinUniverse, kE131MaxUniverse);
    if (flag == "--artnet")
        return setNumberOnce(options.artnetUniverse, flag, value, 0, kArtNetMaxPortAddress);
    if (flag == "--ola") return setNumberOnce(options.olaUniverse, flag, value, 0, 0xFFFFFFFEu);
    // These two may be given more than once, each adding a target. Repeats are found by comparing
    // the text, so "node" and "NODE", or a name and its address, count as different targets.
    if (flag == "--sacn-to" || flag == "--artnet-to") {
        if (auto host = checkTargetHost(flag, value); !host) return host;
        auto& targets = flag == "--sacn-to" ? options.sacnTo : options.artnetTo;
        for (const std::string& known : targets)
            if (known == value) return fail(std::string(flag) + " '" + known + "' is given twice");
        targets.emplace_back(value);
        return {};
    }
    if (flag == "--sacn-priority")
        return setNumberOnce(options.sacnPriority, flag, value, 0, kE131MaxPriority);
    if (flag == "--sacn-name") {
        if (auto name = checkSourceName(value); !name) return name;
        return setOnce(options.sacnName, flag, std::string(value));
    }
    if (flag == "--interface" || flag == "--sacn-interface" || flag == "--artnet-interface") {
        if (auto name = checkInterfaceName(flag, value); !name) return name;
        // Three separate slots, so --interface may stand beside --sacn-interface or
        // --artnet-interface without counting as a repeat; makeNetOutputs settles which one
        // applies.
        auto& slot = flag == "--interface"        ? options.interfaceAll
                     : flag == "--sacn-interface" ? options.sacnInterface
                                                  : options.artnetInterface;
        return setOnce(slot, flag, std::string(value));
    }
    if (flag == "--on-stop") {
        if (value != "release" && value != "hold")
            return fail("--on-stop wants release or hold, not '" + std::string(value) + "'");
        return setOnce(options.onStop, flag, value == "hold" ? OnStop::Hold : OnStop::Release);
    }
    return fail("unknown option " + std::string(flag));
}

Result<void> takeNetSwitch(std::string_view flag, NetOutputOptions& options) {
    if (flag != "--artnet-broadcast") return fail("unknown option " + std::string(flag));
    if (options.artnetBroadcast) return fail(std::string(flag) + " is given twice");
    options.artnetBroadcast = true;
    return {};
}

// Needs the complete set of options: while they are still being read, --sacn-to may well come
// before its --sacn. Only options bound to a single protocol are tied to its universe; --interface
// and --on-stop pass without any output chosen.
Result<void> checkNetOptions(const NetOutputOptions& options) {
    if (!options.sacnTo.empty() && !options.sacnUniverse)
        return fail("--sacn-to needs --sacn UNIVERSE");
    if (options.sacnPriority && !options.sacnUniverse)
        return fail("--sacn-priority needs --sacn UNIVERSE");
    if (options.sacnName && !options.sacnUniverse) return fail("--sacn-name needs --sacn UNIVERSE");
    if (options.sacnInterface && !options.sacnUniverse)
        return fail("--sacn-interface needs --sacn UNIVERSE");
    if (options.artnetInterface && !options.artnetUniverse)
        return fail("--artnet-interface needs --artnet UNIVERSE");
    if (!options.artnetTo.empty() && !options.artnetUniverse)
        return fail("--artnet-to needs --artnet UNIVERSE");
    if (options.artnetBroadcast && !options.artnetUniverse)
        return fail("--artnet-broadcast needs --artnet UNIVERSE");
    if (options.artnetBroadcast && !options.artnetTo.empty())
        return fail("--artnet-broadcast and --artnet-to exclude each other");
    return {};
}

// Builds the chosen outputs in the fixed order sACN, Art-Net, OLA; with no universe given the list
// is empty and that is no failure. If the OLA connection cannot be made, the whole call fails and
// the outputs already built are destroyed with the list. options.onStop is not read here.
Result<std::vector<std::unique_ptr<DmxOutput>>> makeNetOutputs(const NetOutputOptions& options,
                                                               const CardIdentity& card,
                                                               const LogSink& log) {
    // Options filled in without the parser meet the same rules here, before a CID is looked up or
    // any output is built.
    if (auto checked = checkNetOptions(options); !checked) return checked.failure();
    const std::string longName = cardLongName(card.base, localHostName());
    std::vector<std::unique_ptr<DmxOutput>> outputs;
    if (options.sacnUniverse) {
        SacnSettings sacn;
        sacn.universe = *options.sacnUniverse;
        for (const std::string& to : options.sacnTo)
            sacn.unicast.push_back(TargetSpec::of(to, kE131Port));
        sacn.cid = cardCid(card.base, log);
        // Without --sacn-name the source carries the card's long name, the same one Art-Net
        // announces below.
        sacn.sourceName = options.sacnName.value_or(longName);
        sacn.priority = options.sacnPriority.value_or(kE131DefaultPriority);
        // The protocol's own interface wins over --interface, whichever came first on the command
        // line. With neither given, the spec stays empty.
        sacn.interfaceSpec = options.sacnInterface ? options.sacnInterface : options.interfaceAll;
        outputs.push_back(std::make_unique<SacnOutput>(sacn, openUdpSender(), log));
    }
    if (options.artnetUniverse) {
        ArtNetSettings artnet;
        artnet.portAddress = *options.artnetUniverse;
        for (const std::string& to : options.artnetTo)
            artnet.nodes.push_back(TargetSpec::of(to, kArtNetPort));
        artnet.alwaysBroadcast = options.artnetBroadcast;
        artnet.interfaceSpec =
            options.artnetInterface ? options.artnetInterface : options.interfaceAll;
        // The bind index further down comes from the base in steps of 0x20, rounded down: 0x110
        // gives 1 + 0x10 / 0x20 = 1, the same as 0x100, and 0x140 gives 1 + 0x40 / 0x20 = 3. A
        // base below 0x100 gets 1 as well.
        artnet.controllerSettings.shortName = cardShortName(card.base);
        artnet.controllerSettings.longName = longName;
        // 0x100 is 1, 0x120 is 2 and so on.
        artnet.controllerSettings.bindIndex =
            static_cast<std::uint8_t>(1 + (card.base >= 0x100 ? (card.base - 0x100) / 0x20 : 0));
        outputs.push_back(std::make_unique<ArtNetOutput>(artnet, openUdpSender(), log));
    }
    if (options.olaUniverse) {
        OlaSettings ola;
        ola.universe = *options.olaUniverse;
        // No option sets rpcPort, so it keeps the default of OlaSettings. An olad that is not
        // running is no failure here: OlaOutput connects in its constructor, reports the error in
        // its status and retries later. The Windows factory does fail, as it has no connection to
        // offer.
        auto connection = makeOladConnection(ola.rpcPort);
        if (!connection) return connection.failure();
        outputs.push_back(std::make_unique<OlaOutput>(ola, std::move(connection).value(), log));
    }
    return outputs;
}

}  // namespace kvt::net
