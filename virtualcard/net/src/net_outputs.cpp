// Option parsing and the factory for the sACN, Art-Net and OLA outputs.
#include "kvtcard/net/net_outputs.h"

#ifdef _WIN32
#include <winsock2.h>  // gethostname
#else
#include <unistd.h>
#endif

#include <charconv>
#include <cstdio>
#include <stdexcept>

#include "kvtcard/net/address_lookup.h"
#include "kvtcard/net/artnet_output.h"
#include "kvtcard/net/cid_store.h"
#include "kvtcard/net/ola_output.h"
#include "kvtcard/net/sacn_output.h"

namespace kvt::net {
namespace {

// Decimal or 0x hex, like every number kvtcard takes.
std::uint32_t parseNumber(std::string_view flag, std::string_view value, std::uint32_t low,
                          std::uint32_t high) {
    std::string_view digits = value;
    int radix = 10;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.remove_prefix(2);
        radix = 16;
    }
    std::uint32_t n = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), n, radix);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || n < low ||
        n > high)
        throw std::invalid_argument(std::string(flag) + " wants a number from " +
                                    std::to_string(low) + " to " + std::to_string(high) +
                                    ", not '" + std::string(value) + "'");
    return n;
}

template <typename T>
void setOnce(std::optional<T>& slot, std::string_view flag, T value) {
    if (slot) throw std::invalid_argument(std::string(flag) + " is given twice");
    slot = std::move(value);
}

std::string cardSourceName(std::uint16_t base) {
    char host[64] = {};
    if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    char name[kE131SourceNameSize * 2];
    if (host[0] != '\0')
        std::snprintf(name, sizeof name, "KVT-Karte 0x%x (%s)", base, host);
    else
        std::snprintf(name, sizeof name, "KVT-Karte 0x%x", base);
    return name;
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
    return flag == "--sacn" || flag == "--sacn-to" || flag == "--artnet" || flag == "--artnet-to" ||
           flag == "--ola";
}

void takeNetOption(std::string_view flag, std::string_view value, NetOutputOptions& options) {
    if (flag == "--sacn") {
        setOnce(options.sacnUniverse, flag,
                static_cast<std::uint16_t>(
                    parseNumber(flag, value, kE131MinUniverse, kE131MaxUniverse)));
    } else if (flag == "--artnet") {
        setOnce(options.artnetUniverse, flag,
                static_cast<std::uint16_t>(parseNumber(flag, value, 0, kArtNetMaxPortAddress)));
    } else if (flag == "--ola") {
        setOnce(options.olaUniverse, flag, parseNumber(flag, value, 0, 0xFFFFFFFEu));
    } else if (flag == "--sacn-to" || flag == "--artnet-to") {
        if (value.empty()) throw std::invalid_argument(std::string(flag) + " wants a host");
        setOnce(flag == "--sacn-to" ? options.sacnTo : options.artnetTo, flag, std::string(value));
    } else {
        throw std::invalid_argument("unknown option " + std::string(flag));
    }
}

std::vector<std::unique_ptr<DmxOutput>> makeNetOutputs(const NetOutputOptions& options,
                                                       const CardIdentity& card,
                                                       const LogSink& log) {
    if (options.sacnTo && !options.sacnUniverse)
        throw std::runtime_error("--sacn-to needs --sacn UNIVERSE");
    if (options.artnetTo && !options.artnetUniverse)
        throw std::runtime_error("--artnet-to needs --artnet UNIVERSE");

    // Every target is found before any output starts, so a bad one stops nothing half-way.
    std::optional<Ipv4Endpoint> sacnTo;
    if (options.sacnTo) sacnTo = Ipv4Endpoint{lookUpHost(*options.sacnTo), kE131Port};
    std::optional<ArtNetSettings> artnet;
    if (options.artnetUniverse) {
        artnet.emplace();
        artnet->portAddress = *options.artnetUniverse;
        if (options.artnetTo) {
            artnet->to = {lookUpHost(*options.artnetTo), kArtNetPort};
            artnet->broadcast = false;
        } else if (const auto broadcast = localBroadcastAddress()) {
            artnet->to = {*broadcast, kArtNetPort};
        } else {
            throw std::runtime_error(
                "--artnet: no network interface with an IPv4 broadcast address is up; "
                "name the node with --artnet-to HOST");
        }
    }

    std::vector<std::unique_ptr<DmxOutput>> outputs;
    if (options.sacnUniverse) {
        SacnSettings sacn;
        sacn.universe = *options.sacnUniverse;
        sacn.unicastTo = sacnTo;
        sacn.cid = cardCid(card.base, log);
        sacn.sourceName = cardSourceName(card.base);
        outputs.push_back(std::make_unique<SacnOutput>(sacn, openUdpSender(), log));
    }
    if (artnet) outputs.push_back(std::make_unique<ArtNetOutput>(*artnet, openUdpSender(), log));
    if (options.olaUniverse) {
        OlaSettings ola;
        ola.universe = *options.olaUniverse;
        outputs.push_back(std::make_unique<OlaOutput>(ola, makeOladConnection(ola.rpcPort), log));
    }
    return outputs;
}

}  // namespace kvt::net
