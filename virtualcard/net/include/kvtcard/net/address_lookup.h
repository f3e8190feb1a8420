// SPDX-License-Identifier: Apache-2.0
// Finding the IPv4 addresses the network outputs send to: targets as the user names them, and
// the local interface whose broadcast address Art-Net uses.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kvt/result.h"

namespace kvt::net {

// A dotted IPv4 address "a.b.c.d" (exactly four decimal parts), in host byte order.
std::optional<std::uint32_t> dottedAddress(std::string_view text);

// Whether `value` can name a target at all: a dotted address other than 0.0.0.0, or a host name
// of letters, digits, '-', '_' and dots (labels of 1..63 that neither begin nor end with '-',
// 253 in all). A multicast address is no target either: a target is one node. A Failure with a
// message for the user otherwise. Whether the name resolves is a question for later: a node may
// still be booting.
Result<void> checkTargetHost(std::string_view flag, std::string_view value);

// Why a name was not found when its name server gave no answer (in time).
inline constexpr const char* kNoNameServerText = "Namensserver antwortet nicht";
// The other causes a look-up gives, in the same words on both systems.
inline constexpr const char* kUnknownNameText = "unbekannter Name";
inline constexpr const char* kNameServiceFaultText = "Namensdienst meldet einen Fehler";
inline constexpr const char* kNoIpv4AddressText = "keine IPv4-Adresse zu diesem Namen";

struct LookupResult {
    std::optional<std::uint32_t> address;  // host byte order
    std::string error;                     // German, for the output's state, when not found
};

// The IPv4 address of HOST (a dotted address or a name). May block for as long as the system's
// resolver takes: call it from an output's own thread, never from the output stage's.
LookupResult lookUpHost(const std::string& host);

struct LocalInterface {
    std::uint32_t address = 0;    // host byte order
    std::uint32_t broadcast = 0;  // host byte order
    std::array<std::uint8_t, 6> mac{};
    std::uint32_t netmask = 0xFFFFFF00;  // host byte order
    std::string name;                    // "eth1"; on Windows the adapter's friendly name
    bool operator==(const LocalInterface&) const = default;
};

// The first interface that is up, is not loopback and has an IPv4 broadcast address, with its
// hardware address (zero when it has none); nothing when there is none.
std::optional<LocalInterface> broadcastInterface();

// One IPv4 address of an interface as the system lists it (an interface without IPv4 is listed
// once, with address 0), for the rules below that both systems share.
struct InterfaceEntry {
    LocalInterface v4;
    bool up = false;
};
std::vector<InterfaceEntry> localInterfaces();

// Whether `value` can name an interface (--interface): a dotted address, or a name without
// blanks or control characters of at most 255 bytes. A Failure with a message otherwise.
Result<void> checkInterfaceName(std::string_view flag, std::string_view value);

// The interface the user named: by its name (on Windows the adapter's friendly name) or by one
// of its IPv4 addresses, its first IPv4 address when named. A Failure with the reason in German
// while it is absent, down or without an IPv4 address.
Result<LocalInterface> namedInterface(const std::string& spec,
                                      const std::vector<InterfaceEntry>& all);
Result<LocalInterface> namedInterface(const std::string& spec);

// The interface the system sends to `destination` from when nobody chose one (its routing):
// what the monitor shows. Nothing when there is no route.
std::optional<LocalInterface> routeInterface(std::uint32_t destination);
// The local address the system picks for `destination`, from a socket connected there.
std::optional<std::uint32_t> sourceAddressFor(std::uint32_t destination);

// "eth1 (10.0.0.2)".
std::string interfaceText(const LocalInterface& local);

// What an output says from a look at the system's routes or adapters (the interface it picks,
// whether a target is a broadcast address): looked up anew for a key (a target's address) at
// most every `interval`, at once for a key not asked before. `kvtcard status` asks once a second
// for the card's whole life, and such a look is dear (under Wine some twenty to forty trips to
// the wineserver and its network driver). Any thread.
class SystemLooks {
  public:
    explicit SystemLooks(std::chrono::milliseconds interval = std::chrono::seconds(10))
        : interval_(interval) {}
    std::string get(std::uint32_t key, const std::function<std::string()>& look) const;

  private:
    struct Answer {
        std::string text;
        std::chrono::steady_clock::time_point due;
    };
    const std::chrono::milliseconds interval_;
    mutable std::mutex mutex_;
    mutable std::map<std::uint32_t, Answer> answers_;  // one per target of the command line
};

// Whether `address` is a broadcast address: the limited one or a local interface's.
bool isBroadcastAddress(std::uint32_t address);

}  // namespace kvt::net
