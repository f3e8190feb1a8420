// SPDX-License-Identifier: Apache-2.0
// The help of each command, cut from the one usage text, so that a new option in the usage shows
// in its command's help too.
#include "command_help.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include "command_line.h"

namespace kvt {
namespace {

// `option` is searched for letter by letter in the command's usage lines, so its spelling, value
// included, has to follow kUsage. An entry that matches nowhere is left out of the help without a
// message.
struct OptionHelp {
    std::string_view option;  // as the usage writes it, with its value
    std::string_view what;
};

// Only the options that this build's usage names are shown (the Windows build has no monitor and
// no olad).
constexpr OptionHelp kOptionHelp[] = {
    {"--base B", "the card's base port: 0x100, 0x120, 0x140 or 0x160"},
    {"--type N",
     "the card's type code 0..255 (default 128; with 1 the desk also loads "
     "KVTDMX16.BIN)"},
    {"--headless", "no monitor window (without a display the card runs headless anyway)"},
    {"--on-stop release|hold",
     "when output stays stopped: end the sACN stream (release, the default) or send the "
     "last frame again every 0.9 s so that the rig keeps its look (hold)"},
    {"--interface IF",
     "send sACN and Art-Net by this network interface alone (a name such as enp3s0, or "
     "one of its IPv4 addresses); one that is down or absent is said and looked for "
     "every second"},
    {"--sacn U", "send the DMX line as sACN (E1.31) universe U (1..63999), by multicast"},
    {"--sacn-to HOST",
     "send sACN by unicast to HOST (an IPv4 address or a host name); may be given "
     "several times"},
    {"--sacn-priority 0..200", "the sACN priority (default 100)"},
    {"--sacn-name TEXT", "the sACN source name (default KVT-Karte 0x100 (host))"},
    {"--sacn-interface IF", "the interface for sACN alone, before --interface"},
    {"--artnet U",
     "send the DMX line as Art-Net port-address U (0..32767), by unicast to the "
     "nodes that answer ArtPoll (broadcast while none does)"},
    {"--artnet-to HOST",
     "send Art-Net to HOST only (an IPv4 address or a host name, also a node that "
     "never answers a poll); may be given several times"},
    {"--artnet-broadcast", "send Art-Net to the broadcast address always"},
    {"--artnet-interface IF", "the interface for Art-Net alone, before --interface"},
    {"--ola U", "send the DMX line to universe U of a running olad"},
    {"--web off", "serve no page"},
    {"--web ADDRESS:PORT",
     "serve the card's page there instead of 127.0.0.1 at 8000 + B (0.0.0.0 for every "
     "interface; off the loopback address with the password of the card's configuration file)"},
    {"--print", "print the page's address with its token instead of opening a browser"},
};

// `command` is compared with the word after "kvtcard " in the usage. A command without an entry
// here would still get its usage lines and options, just no sentence between them.
struct CommandHelp {
    std::string_view command;
    std::string_view what;
};

constexpr CommandHelp kCommandHelp[] = {
    {"run",
     "Plugs in a virtual card at B (default 0x100) and keeps it plugged in until Ctrl+C, "
     "SIGTERM or closing its monitor window."},
    {"status",
     "Shows the base, the type code, whether output runs, the frames sent, what "
     "receivers see when output stops, each network output's state and interface, and "
     "the page's address of the card at B, without --base of the first card plugged in."},
    {"open",
     "Opens the page of the card at B in your browser, with the card's token, without "
     "--base of the first card plugged in."},
    {"peek",
     "Prints COUNT bytes (default 1) of the card's memory from ADDR (0..65535), without "
     "--base of the first card plugged in."},
    {"poke",
     "Writes the VALUEs (0..255) into the card's memory from ADDR, without --base into "
     "the first card plugged in."},
    {"stop",
     "Unplugs the card at B, without --base the first card plugged in, as Ctrl+C in its "
     "window would, and waits until it is gone."},
};

constexpr std::size_t kWidth = 80;
// An option shares its line with its text only if a blank is left between them: with the two
// leading blanks, up to 19 characters fit. "--sacn-interface IF" has exactly 19 and stays;
// "--on-stop release|hold" has 22 and gets a line of its own.
constexpr std::size_t kOptionColumn = 22;

// Text in lines of at most kWidth, the first after `first`, the others indented by `indent`.
std::string wrapped(std::string first, std::string_view text, std::size_t indent) {
    std::string out;
    std::string line = std::move(first);
    std::istringstream words{std::string(text)};
    // True while the current line holds no word of the text yet. It keeps a second blank from
    // following `first` or the indent, and lets a word that is too long for any line stand on one
    // instead of being broken off again.
    bool empty = true;
    for (std::string word; words >> word;) {
        // The 1 is the blank before the word, so a line of exactly kWidth is still allowed.
        if (!empty && line.size() + 1 + word.size() > kWidth) {
            out += line + "\n";
            line = std::string(indent, ' ');
            empty = true;
        }
        if (!empty) line += ' ';
        line += word;
        empty = false;
    }
    return out + line + "\n";
}

std::vector<std::string> lines(std::string_view text) {
    std::vector<std::string> out;
    std::istringstream in{std::string(text)};
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The command a usage line starts, "" for a line that goes on the one before.
std::string commandOf(const std::string& line) {
    const auto at = line.find("kvtcard ");
    const std::size_t indent = line.starts_with("usage:") ? 6 : 0;
    // "kvtcard " counts only as the first thing on the line, after "usage:" if that is there. In
    // "usage: kvtcard run [--base B]" the search from 6 skips one blank and stops at 7, where
    // "kvtcard " was found, so the result is "run".
    if (at == std::string::npos || line.find_first_not_of(' ', indent) != at) return "";
    const auto start = at + 8;
    // When nothing follows the command, find gives npos and the length becomes huge; substr cuts
    // it at the end of the line.
    return line.substr(start, line.find(' ', start) - start);
}

}  // namespace

bool asksForHelp(std::span<const std::string_view> args) {
    return std::ranges::any_of(args, [](std::string_view a) { return a == "--help" || a == "-h"; });
}

std::optional<std::string> commandHelp(std::string_view command) {
    std::string usage;
    std::string footer;
    std::string current;
    for (const std::string& line : lines(kUsage)) {
        // Lines that start at the margin without "usage:" belong to no command; they are collected
        // apart and close the help of each one.
        if (!line.starts_with(' ') && !line.starts_with("usage:")) {
            footer += line + "\n";  // what the numbers mean
            continue;
        }
        const std::string starts = commandOf(line);
        // A continuation line yields "" and leaves `current` alone, so the indented option lines
        // after "kvtcard run" still count as run's.
        if (!starts.empty()) current = starts;
        if (current != command) continue;
        // Each command's help starts "usage:"; a continuation line keeps its indent.
        const bool first = !starts.empty() && !line.starts_with("usage:");
        // "usage:" takes the place of the first six of the seven blanks, so the line keeps its
        // width and the columns below it still line up.
        usage += (first ? "usage:" + line.substr(6) : line) + "\n";
    }
    // The usage line "kvtcard --version" gives "--version" as a command name, so a leading "-" is
    // turned down even though usage lines were found for it.
    if (usage.empty() || command.starts_with("-")) return std::nullopt;
    std::string help = usage;
    for (const CommandHelp& c : kCommandHelp)
        if (c.command == command) help += wrapped("", c.what, 0);
    for (const OptionHelp& o : kOptionHelp) {
        // Only this command's lines are searched, so the help of status shows --base and none of
        // run's options. "[" finds an option that opens a bracket, the blank one that follows a
        // "|", such as --web ADDRESS:PORT.
        if (usage.find("[" + std::string(o.option)) == std::string::npos &&
            usage.find(" " + std::string(o.option)) == std::string::npos)
            continue;
        std::string row = "  " + std::string(o.option);
        if (row.size() + 1 > kOptionColumn) {  // too long for its column: text on the next line
            help += row + "\n";
            row.clear();
        }
        // Pads a short option to the column, and turns a cleared row into blanks alone, so the
        // text starts in the same column either way.
        row.resize(kOptionColumn, ' ');
        help += wrapped(row, o.what, kOptionColumn);
    }
    return help + footer;
}

std::string versionText() { return "kvtcard " KVT_VERSION "\n"; }

}  // namespace kvt
