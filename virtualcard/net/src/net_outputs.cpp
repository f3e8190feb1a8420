// SPDX-License-Identifier: Apache-2.0
// Option parsing and the factory for the sACN, Art-Net and OLA outputs.
#include "kvtcard/net/net_outputs.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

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
std::uint32_t numberOption(std::string_view flag, std::string_view value, std::uint32_t low,
                           std::uint32_t high) {
    const auto n = parseNumber(value, low, high);
    if (!n)
        throw std::invalid_argument(std::string(flag) + " wants a number from " +
                                    std::to_string(low) + " to " + std::to_string(high) +
                                    ", not '" + std::string(value) + "'");
    return static_cast<std::uint32_t>(*n);
}

template <typename T>
void setOnce(std::optional<T>& slot, std::string_view flag, T value) {
    if (slot) throw std::invalid_argument(std::string(flag) + " is given twice");
    slot = std::move(value);
}

// A source name is shown by every receiver and tool: text, not bytes.
void checkSourceName(std::string_view value) {
    if (value.empty()) throw std::invalid_argument("--sacn-name wants a name");
    if (!isValidUtf8(value) || std::any_of(value.begin(), value.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
        }))
        throw std::invalid_argument("--sacn-name wants UTF-8 text without control characters");
}

Cid cardCid(std::uint16_t base, const LogSink& log) {
    const auto directory = defaultStateDirectory();
    if (!directory) {
#ifdef _WIN32
        if (log) log("LOCALAPPDATA is not set: this run's sACN CID is not kept");
#else
        if (log) log("neither XDG_STATE_HOME nor HOME is set: this run's sACN CID is not kept");
#endif
        return makeRandomCid();
    }
    std::string warning;
    const Cid cid = loadOrCreateCid(*directory, base, warning);
    if (!warning.empty() && log) log(warning);
    return cid;
}

}  // namespace

bool isNetOption(std::string_view flag) {
    return flag == "--sacn" || flag == "--sacn-to" || flag == "--sacn-priority" ||
           flag == "--sacn-name" || flag == "--artnet" || flag == "--artnet-to" ||
           flag == "--ola" || flag == "--on-stop" || flag == "--interface" ||
           flag == "--sacn-interface" || flag == "--artnet-interface";
}

bool isNetSwitch(std::string_view flag) { return flag == "--artnet-broadcast"; }

void takeNetOption(std::string_view flag, std::string_view value, NetOutputOptions& options) {
    if (flag == "--sacn") {
        setOnce(options.sacnUniverse, flag,
                static_cast<std::uint16_t>(
                    numberOption(flag, value, kE131MinUniverse, kE131MaxUniverse)));
    } else if (flag == "--artnet") {
        setOnce(options.artnetUniverse, flag,
                static_cast<std::uint16_t>(numberOption(flag, value, 0, kArtNetMaxPortAddress)));
    } else if (flag == "--ola") {
        setOnce(options.olaUniverse, flag, numberOption(flag, value, 0, 0xFFFFFFFEu));
    } else if (flag == "--sacn-to" || flag == "--artnet-to") {
        checkTargetHost(flag, value);
        auto& targets = flag == "--sacn-to" ? options.sacnTo : options.artnetTo;
        for (const std::string& known : targets)
            if (known == value)
                throw std::invalid_argument(std::string(flag) + " '" + known + "' is given twice");
        targets.emplace_back(value);
    } else if (flag == "--sacn-priority") {
        setOnce(options.sacnPriority, flag,
                static_cast<std::uint8_t>(numberOption(flag, value, 0, kE131MaxPriority)));
    } else if (flag == "--sacn-name") {
        checkSourceName(value);
        setOnce(options.sacnName, flag, std::string(value));
    } else if (flag == "--interface" || flag == "--sacn-interface" ||
               flag == "--artnet-interface") {
        checkInterfaceName(flag, value);
        auto& slot = flag == "--interface"        ? options.interfaceAll
                     : flag == "--sacn-interface" ? options.sacnInterface
                                                  : options.artnetInterface;
        setOnce(slot, flag, std::string(value));
    } else if (flag == "--on-stop") {
        if (value != "release" && value != "hold")
            throw std::invalid_argument("--on-stop wants release or hold, not '" +
                                        std::string(value) + "'");
        setOnce(options.onStop, flag, value == "hold" ? OnStop::Hold : OnStop::Release);
    } else {
        throw std::invalid_argument("unknown option " + std::string(flag));
    }
}

void takeNetSwitch(std::string_view flag, NetOutputOptions& options) {
    if (flag != "--artnet-broadcast")
        throw std::invalid_argument("unknown option " + std::string(flag));
    if (options.artnetBroadcast) throw std::invalid_argument(std::string(flag) + " is given twice");
    options.artnetBroadcast = true;
}

void checkNetOptions(const NetOutputOptions& options) {
    if (!options.sacnTo.empty() && !options.sacnUniverse)
        throw std::invalid_argument("--sacn-to needs --sacn UNIVERSE");
    if (options.sacnPriority && !options.sacnUniverse)
        throw std::invalid_argument("--sacn-priority needs --sacn UNIVERSE");
    if (options.sacnName && !options.sacnUniverse)
        throw std::invalid_argument("--sacn-name needs --sacn UNIVERSE");
    if (options.sacnInterface && !options.sacnUniverse)
        throw std::invalid_argument("--sacn-interface needs --sacn UNIVERSE");
    if (options.artnetInterface && !options.artnetUniverse)
        throw std::invalid_argument("--artnet-interface needs --artnet UNIVERSE");
    if (!options.artnetTo.empty() && !options.artnetUniverse)
        throw std::invalid_argument("--artnet-to needs --artnet UNIVERSE");
    if (options.artnetBroadcast && !options.artnetUniverse)
        throw std::invalid_argument("--artnet-broadcast needs --artnet UNIVERSE");
    if (options.artnetBroadcast && !options.artnetTo.empty())
        throw std::invalid_argument("--artnet-broadcast and --artnet-to exclude each other");
}

std::vector<std::unique_ptr<DmxOutput>> makeNetOutputs(const NetOutputOptions& options,
                                                       const CardIdentity& card,
                                                       const LogSink& log) {
    checkNetOptions(options);
    const std::string longName = cardLongName(card.base, localHostName());
    std::vector<std::unique_ptr<DmxOutput>> outputs;
    if (options.sacnUniverse) {
        SacnSettings sacn;
        sacn.universe = *options.sacnUniverse;
        for (const std::string& to : options.sacnTo)
            sacn.unicast.push_back(TargetSpec::of(to, kE131Port));
        sacn.cid = cardCid(card.base, log);
        sacn.sourceName = options.sacnName.value_or(longName);
        sacn.priority = options.sacnPriority.value_or(kE131DefaultPriority);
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
        outputs.push_back(std::make_unique<OlaOutput>(ola, makeOladConnection(ola.rpcPort), log));
    }
    return outputs;
}

}  // namespace kvt::net
