// SPDX-License-Identifier: Apache-2.0
// Choosing an interface by name or address, and naming the one the system routes by: the same
// rules on every system, over each system's list of its interfaces.
#include "kvtcard/net/address_lookup.h"
#include "kvtcard/net/udp_sender.h"

namespace kvt::net {

// Judges the text of an interface option, picks the matching entry from a list of interfaces, and
// finds the interface whose address the system would send from. checkInterfaceName looks only at
// the text and never at the system's list; namedInterface does the search and words its failures,
// while routeInterface starts from a source address. SystemLooks keeps text answers by key until
// they are due, under one mutex.
Result<void> checkInterfaceName(std::string_view flag, std::string_view value) {
    const std::string what = std::string(flag) + " '" + std::string(value) + "'";
    if (value.empty()) return fail(std::string(flag) + " wants an interface");
    if (value.find_first_not_of("0123456789.") == std::string_view::npos) {
        if (!dottedAddress(value) || *dottedAddress(value) == 0)
            return fail(what + " is not an IPv4 address a.b.c.d");
        return {};
    }
    if (value.size() > 255) return fail(what + " is longer than a name can be");
    for (const char c : value)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F)
            return fail(what + " is not an interface name");
    return {};
}

Result<LocalInterface> namedInterface(const std::string& spec,
                                      const std::vector<InterfaceEntry>& all) {
    const auto address = dottedAddress(spec);
    bool seen = false;
    bool up = false;
    // Several entries may match, so a match that is down or has no address does not end the
    // search. seen and up record how far any match got, and pick the error text below.
    for (const InterfaceEntry& entry : all) {
        const bool matches = address ? entry.v4.address == *address : entry.v4.name == spec;
        if (!matches) continue;
        seen = true;
        if (!entry.up) continue;
        up = true;
        if (entry.v4.address != 0) return entry.v4;
    }
    if (address && seen) return fail("Schnittstelle mit der Adresse " + spec + " ist nicht aktiv");
    if (address) return fail("keine Schnittstelle mit der Adresse " + spec);
    if (!seen) return fail("Schnittstelle " + spec + " nicht vorhanden");
    if (!up) return fail("Schnittstelle " + spec + " ist nicht aktiv");
    return fail("Schnittstelle " + spec + " hat keine IPv4-Adresse");
}

Result<LocalInterface> namedInterface(const std::string& spec) {
    return namedInterface(spec, localInterfaces());
}

std::optional<LocalInterface> routeInterface(std::uint32_t destination) {
    const auto source = sourceAddressFor(destination);
    if (!source) return std::nullopt;
    for (const InterfaceEntry& entry : localInterfaces())
        if (entry.v4.address == *source) return entry.v4;
    // No listed entry has the source address, so the answer carries the address with an empty
    // name, which interfaceText prints as the address alone.
    LocalInterface unnamed;
    unnamed.address = *source;
    return unnamed;
}

std::string interfaceText(const LocalInterface& local) {
    if (local.name.empty()) return ipv4Text(local.address);
    return local.name + " (" + ipv4Text(local.address) + ")";
}

// look runs with the mutex held, so other callers wait for it, whatever their key. due counts from
// before the look: one that takes longer than interval_ is already out of date when it returns.
std::string SystemLooks::get(std::uint32_t key, const std::function<std::string()>& look) const {
    const std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    const auto found = answers_.find(key);
    if (found != answers_.end() && now < found->second.due) return found->second.text;
    Answer& answer = answers_[key];
    answer.text = look();
    answer.due = now + interval_;
    return answer.text;
}

}  // namespace kvt::net
