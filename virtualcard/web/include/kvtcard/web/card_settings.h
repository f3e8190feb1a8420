// SPDX-License-Identifier: Apache-2.0
// The card's network outputs as its page's settings panel shows and changes them. The rules (what
// a value may be, how the configuration file is written) are kvtcard's (output_settings.h); the
// page only carries the fields.
#pragma once

#include <string>
#include <variant>

namespace kvt::web {

// Each field as the user typed it; "" leaves the option out: no sACN, multicast, priority 100,
// the card's own source name, no Art-Net, the nodes that answer ArtPoll.
struct OutputSettings {
    std::string sacnUniverse{};    // --sacn
    std::string sacnTo{};          // --sacn-to, hosts separated by blanks or commas
    std::string sacnPriority{};    // --sacn-priority
    std::string sacnName{};        // --sacn-name (KVTCARD_SACN_NAME in the file)
    std::string artnetUniverse{};  // --artnet, the port-address
    std::string artnetTo{};        // --artnet-to, hosts separated by blanks or commas
    bool artnetBroadcast = false;

    bool operator==(const OutputSettings&) const = default;
};

// What the panel shows when it opens, and after a save.
struct SettingsView {
    OutputSettings settings;  // what the card's outputs run with
    std::string file;         // the configuration file a save writes; "" when there is none
    std::string defaultName;  // the source name sACN sends without one of the user's
};

// Why a save changed nothing.
struct SettingsRefusal {
    enum class Why { BadValue, FileNotWritten, OutputsNotMade };
    Why why = Why::BadValue;
    std::string field;  // the field a bad value stands in ("sacnTo"); "" for none of them
    std::string message;
};

// Threads: the page's server thread only.
class CardSettings {
  public:
    virtual ~CardSettings() = default;
    virtual SettingsView current() = 0;
    // Checks the settings as `kvtcard run` checks its options, writes them into the card's
    // configuration file and restarts the card's outputs with them; the card stays plugged in.
    // A refusal changes neither the file nor the outputs.
    virtual std::variant<SettingsView, SettingsRefusal> save(const OutputSettings& settings) = 0;
};

}  // namespace kvt::web
