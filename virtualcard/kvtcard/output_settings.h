// SPDX-License-Identifier: Apache-2.0
// The page's settings panel for the card's outputs, as kvtcard's rules: its fields to and from
// `kvtcard run` options, checked by parseRunOptions, merged into the card's configuration file
// (card_config.h), and applied to the running card by restarting its outputs alone.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "command_line.h"
#include "kvt/result.h"
#include "kvtcard/dmx_output.h"
#include "kvtcard/web/card_settings.h"

namespace kvt {

// The panel's fields for the outputs that `network` asks for.
web::OutputSettings outputSettingsOf(const net::NetOutputOptions& network);

// `options` (of `kvtcard run`, or KVTCARD_OPTIONS's) with the panel's outputs in the place of
// theirs: --sacn, --sacn-to, --sacn-priority, --sacn-name, --artnet, --artnet-to,
// --artnet-broadcast. Every other option keeps its place; a protocol switched off takes its
// --sacn-interface or --artnet-interface along. The source name is among them only with
// `withName` and sACN on (the file keeps it in KVTCARD_SACN_NAME).
std::vector<std::string> withOutputs(std::span<const std::string> options,
                                     const web::OutputSettings& settings, bool withName);

// The field of the panel that a message of parseRunOptions is about, by the option it names
// first ("--sacn-to needs --sacn UNIVERSE": "sacnTo"); "" for none of the panel's.
std::string fieldOf(std::string_view message);

// A change of outputs, checked and ready to be saved and applied.
struct OutputsChange {
    std::string fileText;  // the configuration file's new text
    RunOptions running;    // what the running card goes on with
};

// `settings` into the configuration file `fileText` (with its other lines and options) and
// into the running card's arguments `runningArgs`; both checked as `kvtcard run` checks its
// options, so that a bad value is refused with the command line's words, beside its field.
std::variant<OutputsChange, web::SettingsRefusal> changeOutputs(
    std::string_view fileText, std::span<const std::string> runningArgs,
    const web::OutputSettings& settings);

// How the running card's outputs are restarted: `make` makes the new ones (nothing is sent to
// them yet), `putIn` puts them in the place of the old ones (OutputStage::replaceOutputs).
struct OutputsRestart {
    using Outputs = std::vector<std::unique_ptr<DmxOutput>>;
    std::function<Result<Outputs>(const RunOptions&)> make;
    std::function<void(Outputs)> putIn;
};

// The panel's settings in the card's configuration file (web::cardConfigPath) and its running
// outputs. Threads: the page's server thread only.
class ConfigFileSettings final : public web::CardSettings {
  public:
    // `running`: the options the card runs with; `configPath` a Failure saying why there is none.
    ConfigFileSettings(RunOptions running, Result<std::string> configPath, OutputsRestart restart);

    web::SettingsView current() override;
    std::variant<web::SettingsView, web::SettingsRefusal> save(
        const web::OutputSettings& settings) override;

  private:
    RunOptions running_;
    std::string configPath_;    // "" when there is none
    std::string noConfigPath_;  // why there is none
    OutputsRestart restart_;
    std::string defaultName_;
};

}  // namespace kvt
