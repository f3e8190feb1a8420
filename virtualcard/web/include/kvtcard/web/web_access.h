// SPDX-License-Identifier: Apache-2.0
// Where the card's page listens and how its user gets in: the port per base, the `--web` option,
// the secret token the card writes beside its name, and the password for a page on the network.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kvt/result.h"
#include "kvtdmx32/port_space.h"

namespace kvt::web {

// 8000 plus the base in decimal: 8256, 8288, 8320, 8352. Neither olad's 9090 nor QLC+'s 9999.
constexpr std::uint16_t defaultPagePort(Port base) {
    return static_cast<std::uint16_t>(8000 + base);
}

// What `--web` asks for: off, or an IPv4 address and a port. Without the option the page
// listens on 127.0.0.1 at defaultPagePort(base).
struct WebListen {
    bool off = false;
    std::string address = "127.0.0.1";
    std::uint16_t port = 0;  // 0: defaultPagePort(base)
};

// "off" or "ADDRESS:PORT" (ADDRESS an IPv4 address in dotted form, or "localhost"). A Failure
// with a message when it is neither.
Result<WebListen> parseWebListen(std::string_view text);

// Whether an IPv4 address in dotted form lies in 127.0.0.0/8.
bool isLoopbackAddress(std::string_view address);

// 32 random bytes as 64 hex digits, from the system's random source.
std::string makeToken();

// What the card writes for its user at plug-in: the page's address, its token, the card's
// process. `kvtcard open` and `status` read it.
struct PageTicket {
    std::string url;  // "http://127.0.0.1:8256/"
    std::string token;
    std::uint32_t pid = 0;
    // Where a phone or another machine finds a page on the network ("http://192.0.2.2:8256/");
    // "" for a page on the loopback address.
    std::string networkUrl;
};

// This process's id, as a ticket records its card's process.
std::uint32_t thisProcessId();

// The ticket's file: beside the card's name on Linux ("<name>.web" in the card directory),
// %LOCALAPPDATA%\kvtcard\web-<name> on Windows. A Failure when there is no such place.
Result<std::string> ticketPath(Port base, bool createDirectory);

// Written readable by the user alone, whole (a file beside it renamed over it).
Result<void> writeTicket(const std::string& path, const PageTicket& ticket);
// A small page of the user's that leads a browser to `url` (with the token) at once, for
// `kvtcard open`: the token never stands on a command line, which every user can read.
Result<void> writeLeadFile(const std::string& path, const std::string& url);
// `text` into `path`, readable by the user alone, whole. Linux: only into a folder of this
// user's alone, mode 0600; Windows: in the user's own folders, whose access list it inherits.
Result<void> writePrivateFile(const std::string& path, const std::string& text);
Result<PageTicket> readTicket(const std::string& path);
// Removes the ticket only while it still holds `token`: a newer card's ticket stays.
void removeTicket(const std::string& path, const std::string& token);

// The card's configuration file: $XDG_CONFIG_HOME/kvtcard/0x100.conf (~/.config/kvtcard/ when
// that is unset), on Windows %APPDATA%\kvtcard\0x100.conf, where the card at logon reads its
// outputs. A Failure saying why when the environment names no such place ("APPDATA is not set").
Result<std::string> cardConfigPath(Port base);
// `text` as the configuration file `path`: whole (a file beside it renamed over it), readable by
// the user alone, in a folder of the user's alone, which is made when missing (and made private
// when it is the user's but open to others: the file may hold the page's password).
Result<void> writeCardConfig(const std::string& path, const std::string& text);

// The page's password for a card on the network: KVTCARD_WEB_PASSWORD in the card's
// configuration file (cardConfigPath), quotes taken off as systemd does. nullopt when unset;
// a Failure saying why when the file cannot be used (readable by others, unreadable).
Result<std::optional<std::string>> configuredPassword(Port base);
// The same rule on a file's text.
std::optional<std::string> passwordFromConfig(std::string_view text);

}  // namespace kvt::web
