// SPDX-License-Identifier: Apache-2.0
// Argument checks and the direct-memory commands status, peek and poke.
#include "command_line.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

#include "kvtcard/card_state.h"
#include "kvtcard/monotonic_clock.h"
#include "kvtcard/published_outputs.h"
#include "kvtcard/shared_card.h"
#include "kvtdmx32/card_ports.h"

namespace kvt {

// The Windows build has no monitor window and no olad: it offers neither.
const char* const kUsage =
#ifdef _WIN32
    "usage: kvtcard run [--base B] [--type N] [--on-stop release|hold] [--interface IF]\n"
#else
    "usage: kvtcard run [--base B] [--type N] [--headless] [--on-stop release|hold]\n"
    "                   [--interface IF]\n"
#endif
    "                   [--sacn U [--sacn-to HOST]... [--sacn-priority 0..200] [--sacn-name TEXT]\n"
    "                             [--sacn-interface IF]]\n"
    "                   [--artnet U [[--artnet-to HOST]... | --artnet-broadcast]\n"
    "                               [--artnet-interface IF]]\n"
#ifndef _WIN32
    "                   [--ola U]\n"
#endif
    "                   [--web off | --web ADDRESS:PORT]\n"
    "       kvtcard status [--base B]\n"
    "       kvtcard open [--base B] [--print]\n"
    "       kvtcard peek [--base B] ADDR [COUNT]\n"
    "       kvtcard poke [--base B] ADDR VALUE...\n"
    "       kvtcard stop [--base B]\n"
    "       kvtcard COMMAND --help\n"
    "       kvtcard --version\n"
    "B is 0x100, 0x120, 0x140 or 0x160; numbers are decimal or 0x hex; IF is a network\n"
    "interface's name or IPv4 address.\n";

// The range is checked before the cast, so a number such as 0x10100 is refused as it stands and
// never reaches isCandidateBase in a narrowed form.
std::optional<Port> parseBase(std::string_view text) {
    const auto value = parseNumber(text, 0, 0xFFFF);
    if (!value || !isCandidateBase(static_cast<Port>(*value))) return std::nullopt;
    return static_cast<Port>(*value);
}

namespace {

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Takes "--base B" off the front of args, wherever it stands, leaving the rest in order.
struct BaseAndRest {
    // Unset when no --base was given, which openLiveCard takes as "the first live card".
    std::optional<Port> base;
    std::vector<std::string_view> rest;
};

// Whatever starts with "--" is refused here, except --base and the one `allowedSwitch`, which goes
// into `rest` for the caller to handle. "16 --base 0x120 4" gives base 0x120 and the rest "16",
// "4". A second --base replaces the first. The views in `rest` point into the caller's arguments,
// which have to outlive them.
std::optional<BaseAndRest> splitBase(std::span<const std::string_view> args, std::ostream& err,
                                     std::string_view allowedSwitch = {}) {
    BaseAndRest split;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (!allowedSwitch.empty() && args[i] == allowedSwitch) {
            split.rest.push_back(args[i]);
        } else if (args[i] == "--base") {
            if (i + 1 == args.size()) {
                err << "kvtcard: --base needs a value (0x100, 0x120, 0x140 or 0x160)\n";
                return std::nullopt;
            }
            // ++i consumes the value, so the loop does not meet it again as a plain argument.
            split.base = parseBase(args[++i]);
            if (!split.base) {
                err << "kvtcard: base " << quoted(args[i])
                    << " is none of 0x100, 0x120, 0x140, 0x160\n";
                return std::nullopt;
            }
        } else if (args[i].starts_with("--")) {
            err << "kvtcard: unknown option " << quoted(args[i]) << "\n";
            return std::nullopt;
        } else {
            split.rest.push_back(args[i]);
        }
    }
    return split;
}

// A live card that was found, with the mapping that gives access to its state. The commands keep
// this object for as long as they use the state.
struct OpenCard {
    Port base = 0;
    std::unique_ptr<CardMapping> mapping;
};

// The live card at base, or the first live one when no base is given; a message when none.
std::optional<OpenCard> openLiveCard(std::optional<Port> base, std::ostream& err) {
    // A bad bus name or an unusable directory concerns every base: name it, not "no card".
    if (const auto ready = checkCardNamespace(); !ready) {
        err << "kvtcard: " << ready.error() << "\n";
        return std::nullopt;
    }
    // Without a base, "first" means the order of kCandidateBases, not the order in which the cards
    // were plugged in.
    for (Port candidate : kCandidateBases) {
        if (base && *base != candidate) continue;
        auto opened = CardMapping::open(candidate);
        if (!opened) {
            // A card that cannot be opened ends the search only if it was asked for by its base.
            // Otherwise it is passed over, so that a leftover at one base does not hide a live
            // card at a later one.
            if (base) {
                // A leftover of a crashed card, or something else at the card's name.
                err << "kvtcard: no virtual card is plugged in at " << baseText(candidate) << ": "
                    << opened.error() << "; \"kvtcard run --base " << baseText(candidate)
                    << "\" replaces it\n";
                return std::nullopt;
            }
            continue;
        }
        std::unique_ptr<CardMapping> mapping = std::move(opened).value();
        // Opening can succeed with no mapping, which means nothing is there. A mapping alone is
        // not enough either: its card has to be live now, or the mapping is dropped and the search
        // goes on.
        if (!mapping) continue;
        if (cardIsLive(mapping->state(), monotonicNowNs())) {
            return OpenCard{candidate, std::move(mapping)};
        }
    }
    if (base) {
        err << "kvtcard: no virtual card is plugged in at " << baseText(*base) << "\n";
    } else {
        err << "kvtcard: no virtual card is plugged in\n";
    }
    return std::nullopt;
}

// The ticket of the live card's page, if the card wrote one: the same process as the card's.
Result<web::PageTicket> pageTicket(Port base, CardState& state) {
    const auto path = web::ticketPath(base, false);
    if (!path) return path.failure();
    auto ticket = web::readTicket(*path);
    // A ticket is a file and can outlast the process that wrote it, so it counts only if its pid
    // is the one in the card's state. A ticket that could not be read skips this check and is
    // returned with its own error.
    if (ticket && static_cast<std::int32_t>(ticket->pid) != atomicField(state.ownerPid).load())
        return fail("the card has no page (its ticket is an older card's)");
    return ticket;
}

}  // namespace

// Bad arguments have their own exit code. No live card, no page and a browser that does not open
// all end in kExitNoCard and differ only in the message.
int openCommand(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                OpenInBrowser openInBrowser) {
    // --print has to be named here, or splitBase would refuse it as an unknown option. It comes
    // back in `rest`, along with any plain words, which the loop below refuses.
    const auto split = splitBase(args, err, "--print");
    if (!split) return kExitBadArguments;
    bool print = false;
    for (const auto arg : split->rest) {
        if (arg != "--print") {
            err << "kvtcard: open takes --base and --print only; got " << quoted(arg) << "\n";
            return kExitBadArguments;
        }
        print = true;
    }
    auto card = openLiveCard(split->base, err);
    if (!card) return kExitNoCard;
    const auto ticket = pageTicket(card->base, card->mapping->state());
    if (!ticket) {
        err << "kvtcard: " << ticket.error()
            << "; \"kvtcard run\" serves a page unless --web off\n";
        return kExitNoCard;
    }
    // This is the local address, for the browser on this machine; --print may show the network
    // address instead, with the same token.
    const std::string url = ticket->url + "?token=" + ticket->token;
    if (print) {
        // Printed for a phone or another machine: a page on the network by its network address.
        const std::string& shown = ticket->networkUrl.empty() ? ticket->url : ticket->networkUrl;
        out << shown << "?token=" << ticket->token << "\n";
        return kExitOk;
    }
    // A file only the user can read leads the browser to the page.
    const auto opened = [&]() -> Result<void> {
        const auto path = web::ticketPath(card->base, false);
        if (!path) return path.failure();
        // The lead file lies beside the ticket, under its name with ".html" added. The opener is
        // given only this path; the address with the token travels inside the file.
        const std::string file = *path + ".html";
        if (auto written = web::writeLeadFile(file, url); !written) return written;
        return openInBrowser(file);
    }();
    if (!opened) {
        err << "kvtcard: cannot open the page in a browser (" << opened.error()
            << "); \"kvtcard open --print\" gives its address\n";
        return kExitNoCard;
    }
    return kExitOk;
}

Result<RunOptions> parseRunOptions(std::span<const std::string_view> args) {
    // The configuration file's way to a name with blanks, which KVTCARD_OPTIONS splits.
    const char* name = std::getenv("KVTCARD_SACN_NAME");
    // An unset variable becomes an empty name, which the other overload takes as no name given.
    return parseRunOptions(args, name != nullptr ? name : "");
}

// Works in three steps whose order matters: first the arguments from left to right, then
// `sourceName` where they left the sACN name open, then the check over all network options
// together. The first failure ends it, so no half-filled options are returned. When --base, --type
// or --web is repeated, the last one counts.
Result<RunOptions> parseRunOptions(std::span<const std::string_view> args,
                                   std::string_view sourceName) {
    RunOptions options;
    options.args.assign(args.begin(), args.end());
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // Says only that another argument follows, not that it looks like a value: in "--base
        // --headless" the second word is taken as the base and refused as such.
        const bool hasValue = i + 1 < args.size();
        if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--web") {
            if (!hasValue) {
                return fail("--web needs a value (off or ADDRESS:PORT)");
            }
            const auto web = web::parseWebListen(args[++i]);
            if (!web) return web.failure();
            options.web = *web;
        } else if (arg == "--base" || arg == "--type") {
            if (!hasValue) {
                return fail(std::string(arg) + " needs a value");
            }
            const std::string_view value = args[++i];
            if (arg == "--base") {
                const auto base = parseBase(value);
                if (!base) {
                    return fail("base " + quoted(value) + " is none of 0x100, 0x120, 0x140, 0x160");
                }
                options.base = *base;
            } else {
                const auto type = parseNumber(value, 0, 255);
                if (!type) {
                    return fail("type code " + quoted(value) + " is not a number 0..255");
                }
                options.typeCode = static_cast<std::uint8_t>(*type);
            }
        } else if (net::isNetSwitch(arg)) {
            // A switch stands alone, so i stays where it is; the options in the next branch
            // consume the argument after them.
            if (const auto taken = net::takeNetSwitch(arg, options.network); !taken)
                return taken.failure();
        } else if (net::isNetOption(arg)) {
            if (!hasValue) {
                return fail(std::string(arg) + " needs a value");
            }
            if (const auto taken = net::takeNetOption(arg, args[++i], options.network); !taken)
                return taken.failure();
        } else {
            return fail("unknown argument " + quoted(arg));
        }
    }
    // An explicit --sacn-name wins over `sourceName`. Without a sACN universe the name is ignored
    // rather than refused, so a variable that is set for good does not stop a run without sACN.
    // When used, it takes the same path as the option, and an error names the variable as its
    // source.
    if (!sourceName.empty() && !options.network.sacnName && options.network.sacnUniverse) {
        if (const auto taken = net::takeNetOption("--sacn-name", sourceName, options.network);
            !taken)
            return fail("KVTCARD_SACN_NAME: " + taken.error());
    }
    // The options may come in any order, so a check across them has to wait until all are read and
    // the name is filled in.
    if (const auto checked = net::checkNetOptions(options.network); !checked)
        return checked.failure();
    return options;
}

int statusCommand(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
    const auto split = splitBase(args, err);
    if (!split) return kExitBadArguments;
    if (!split->rest.empty()) {
        err << "kvtcard: status takes no argument but --base; got " << quoted(split->rest[0])
            << "\n";
        return kExitBadArguments;
    }
    auto card = openLiveCard(split->base, err);
    if (!card) return kExitNoCard;
    CardState& state = card->mapping->state();
    // Each value is loaded on its own while the card may be running, so the lines need not all
    // show the same instant. Only the low byte of typeCode is printed.
    out << "base: " << baseText(card->base) << "\n"
        << "type: " << (atomicField(state.typeCode).load() & 0xFFu) << "\n"
        << "output: " << (outputRunning(state) ? "running" : "stopped") << "\n"
        << "frames: " << atomicField(state.frames).load() << "\n"
        << "on stop: " << (atomicField(state.onStop).load() == 1 ? "hold" : "release") << "\n";
    out << publishedOutputs(state);
    // A card without a page is no error here: the page lines are left out and the command still
    // succeeds.
    if (const auto ticket = pageTicket(card->base, state)) {
        out << "page: " << ticket->url << "\n";
        // Shown only when it tells something new, not when it is the address just printed.
        if (!ticket->networkUrl.empty() && ticket->networkUrl != ticket->url)
            out << "page on the network: " << ticket->networkUrl << "\n";
    }
    return kExitOk;
}

int peekCommand(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
    const auto split = splitBase(args, err);
    if (!split) return kExitBadArguments;
    const auto& rest = split->rest;
    if (rest.empty() || rest.size() > 2) {
        err << "kvtcard: peek wants ADDR [COUNT]\n";
        return kExitBadArguments;
    }
    const auto address = parseNumber(rest[0], 0, kCardMemorySize - 1);
    if (!address) {
        err << "kvtcard: address " << quoted(rest[0]) << " is not a number 0..65535\n";
        return kExitBadArguments;
    }
    // The number of bytes from the address to the end of memory, and so the largest COUNT: from
    // 65530 it is 65536 - 65530 = 6. It is at least 1, since the address is at most 65535.
    const std::int64_t room = static_cast<std::int64_t>(kCardMemorySize) - *address;
    std::int64_t count = 1;
    if (rest.size() == 2) {
        const auto n = parseNumber(rest[1], 1, room);
        if (!n) {
            err << "kvtcard: count " << quoted(rest[1]) << " is not a number 1.." << room
                << " (card memory ends at 65535)\n";
            return kExitBadArguments;
        }
        count = *n;
    }
    // The card is looked up only after the arguments have passed, so a wrong one is reported as
    // such even when no card is plugged in.
    auto card = openLiveCard(split->base, err);
    if (!card) return kExitNoCard;
    std::string line;
    for (std::int64_t i = 0; i < count; ++i) {
        if (i > 0) line += ' ';
        line += std::to_string(
            readMemory(card->mapping->state(), static_cast<std::uint16_t>(*address + i)));
    }
    out << line << "\n";
    return kExitOk;
}

int pokeCommand(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
    (void)out;
    const auto split = splitBase(args, err);
    if (!split) return kExitBadArguments;
    const auto& rest = split->rest;
    if (rest.size() < 2) {
        err << "kvtcard: poke wants ADDR VALUE...\n";
        return kExitBadArguments;
    }
    const auto address = parseNumber(rest[0], 0, kCardMemorySize - 1);
    if (!address) {
        err << "kvtcard: address " << quoted(rest[0]) << " is not a number 0..65535\n";
        return kExitBadArguments;
    }
    const std::size_t valueCount = rest.size() - 1;
    // Both sides are signed 64-bit numbers, so the comparison mixes no signs. From address 65534
    // there is room for 2 values, and a third is refused here instead of wrapping round to address
    // 0 in the 16-bit cast below.
    if (static_cast<std::int64_t>(valueCount) >
        static_cast<std::int64_t>(kCardMemorySize) - *address) {
        err << "kvtcard: " << valueCount << " values from address " << *address
            << " run past the end of card memory (65535)\n";
        return kExitBadArguments;
    }
    // Every value is checked before the first is written.
    std::vector<std::uint8_t> values;
    for (std::size_t i = 1; i < rest.size(); ++i) {
        const auto value = parseNumber(rest[i], 0, 255);
        if (!value) {
            err << "kvtcard: value " << quoted(rest[i]) << " is not a number 0..255\n";
            return kExitBadArguments;
        }
        values.push_back(static_cast<std::uint8_t>(*value));
    }
    auto card = openLiveCard(split->base, err);
    if (!card) return kExitNoCard;
    // The bytes go in one by one in rising order, so a running card may see the first of them
    // before the last is written.
    for (std::size_t i = 0; i < values.size(); ++i) {
        writeMemory(card->mapping->state(), static_cast<std::uint16_t>(*address + i), values[i]);
    }
    return kExitOk;
}

}  // namespace kvt

namespace kvt {

// Stopping is a request, not an act: `requestStop` only asks, and the process that owns the card
// does the unplugging. This command then watches the card's state until it is no longer live, so
// success means the card is gone and not merely that it was asked.
int stopCommand(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                RequestCardStop requestStop) {
    const auto split = splitBase(args, err);
    if (!split) return kExitBadArguments;
    if (!split->rest.empty()) {
        err << "kvtcard: stop takes no argument but --base; got " << quoted(split->rest[0]) << "\n";
        return kExitBadArguments;
    }
    auto card = openLiveCard(split->base, err);
    if (!card) return kExitNoCard;
    CardState& state = card->mapping->state();
    // A failed request ends the command at once, since waiting makes sense only for a card that
    // was asked.
    if (const auto asked = requestStop(card->base, state); !asked) {
        err << "kvtcard: cannot stop the card at " << baseText(card->base) << ": " << asked.error()
            << "\n";
        return kExitNoCard;
    }
    // Its kvtcard unplugs it cleanly: the beat goes to zero (or the name away) within a moment.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The time is read afresh on each pass, because whether a card is live is judged against the
    // current time. Liveness is tested before the deadline, so a card that goes at the last moment
    // still counts as unplugged, and one that is already gone costs no sleep.
    while (cardIsLive(state, monotonicNowNs())) {
        if (std::chrono::steady_clock::now() >= giveUp) {
            err << "kvtcard: the card at " << baseText(card->base)
                << " was asked to stop but is still plugged in after 5 s\n";
            return kExitNoCard;
        }
        // Looks again about every 20 ms, which keeps the wait short without keeping a processor
        // busy.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    out << "kvtcard: the card at " << baseText(card->base) << " is unplugged\n";
    return kExitOk;
}

}  // namespace kvt
