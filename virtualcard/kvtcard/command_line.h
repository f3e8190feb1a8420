// SPDX-License-Identifier: Apache-2.0
// kvtcard's command line: number parsing, the options of `run`, and the commands that read and
// write a plugged-in card's memory directly.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kvt/parse_number.h"
#include "kvt/result.h"
#include "kvtcard/card_state.h"
#include "kvtcard/net/net_outputs.h"
#include "kvtcard/web/web_access.h"
#include "kvtdmx32/port_space.h"

namespace kvt {

// Exit codes of every kvtcard command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitNoCard = 1;  // also: the card could not be plugged in
inline constexpr int kExitBadArguments = 2;

// A card base as the user gives it: 0x100, 0x120, 0x140 or 0x160, also in decimal.
std::optional<Port> parseBase(std::string_view text);

struct RunOptions {
    Port base = 0x100;
    std::uint8_t typeCode = 128;
    bool headless = false;
    net::NetOutputOptions network;  // made into outputs in card_outputs.cpp
    web::WebListen web;             // the card's page (card_page.cpp)
    std::vector<std::string> args;  // the arguments these were read from
};

// Parses the arguments after "run"; a Failure saying what is wrong with them. KVTCARD_SACN_NAME
// in the environment names the source when they ask for sACN and name none.
Result<RunOptions> parseRunOptions(std::span<const std::string_view> args);
// The same with the name in `sourceName` instead of the environment ("": none).
Result<RunOptions> parseRunOptions(std::span<const std::string_view> args,
                                   std::string_view sourceName);

// status, peek and poke. args start after the command name. Output to out, messages to err.
int statusCommand(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);
int peekCommand(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);
int pokeCommand(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);
// `open [--base B] [--print]`: the card's page in the user's browser, or its address with the
// token on out. `openInBrowser` is handed a file that leads the browser there (the token stays
// off every command line, which other users can read).
using OpenInBrowser = Result<void> (*)(const std::string& file);
int openCommand(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                OpenInBrowser openInBrowser);

// Asks the kvtcard that plugged the card at base in to unplug it (a signal on Linux, the card's
// stop event on Windows). A Failure saying why when it cannot be asked.
using RequestCardStop = Result<void> (*)(Port base, CardState& card);

// stop: asks the card's kvtcard to unplug it, and waits up to 5 s until it has.
int stopCommand(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                RequestCardStop requestStop);

extern const char* const kUsage;

}  // namespace kvt
