// SPDX-License-Identifier: Apache-2.0
// The settings panel's rules: fields to options and back, the check that `kvtcard run` makes, the
// file merged, and the running card's outputs restarted.
#include "output_settings.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

#include "card_config.h"
#include "kvt/utf8_path.h"
#include "kvt/words.h"
#include "kvtcard/net/card_names.h"
#include "kvtcard/web/web_access.h"

namespace kvt {
namespace {

using web::OutputSettings;
using web::SettingsRefusal;
using Why = SettingsRefusal::Why;

// The result is a view into the caller's text, which must outlive it. For "  7 " first is 2 and
// the last non-blank is 2, so one character is taken; text of blanks alone gives an empty view.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Hosts as the panel takes them: separated by blanks or commas.
std::vector<std::string> hostsOf(std::string_view field) { return wordsOf(field, " \t,"); }

// Puts between hosts only characters that hostsOf splits at, so a list shown in the panel can be
// read back when it is saved.
std::string joined(const std::vector<std::string>& hosts) {
    std::string text;
    for (const std::string& host : hosts) text += (text.empty() ? "" : ", ") + host;
    return text;
}

// The options the panel owns, with the values they take.
bool ownsWithValue(std::string_view flag) {
    // --artnet-broadcast is the panel's too but has no value, so withOutputs drops it in a branch
    // of its own.
    return flag == "--sacn" || flag == "--sacn-to" || flag == "--sacn-priority" ||
           flag == "--sacn-name" || flag == "--artnet" || flag == "--artnet-to";
}

bool takesValue(std::string_view flag) {
    return net::isNetOption(flag) || flag == "--base" || flag == "--type" || flag == "--web";
}

// The views borrow from `words`, which must be a named object that outlives the parse.
std::vector<std::string_view> viewsOf(std::span<const std::string> words) {
    return {words.begin(), words.end()};
}

// The field is looked up before the message is moved from; the other way round there would be no
// text left to search.
SettingsRefusal badValue(std::string message) {
    std::string field = fieldOf(message);
    return {Why::BadValue, std::move(field), std::move(message)};
}

}  // namespace

// An option that was not given becomes an empty field, whereas a given 0 becomes "0": the lambda
// tests for presence, not for the value.
web::OutputSettings outputSettingsOf(const net::NetOutputOptions& network) {
    OutputSettings s;
    const auto number = [](const auto& value) {
        return value ? std::to_string(static_cast<unsigned>(*value)) : std::string();
    };
    s.sacnUniverse = number(network.sacnUniverse);
    s.sacnTo = joined(network.sacnTo);
    s.sacnPriority = number(network.sacnPriority);
    s.sacnName = network.sacnName.value_or("");
    s.artnetUniverse = number(network.artnetUniverse);
    s.artnetTo = joined(network.artnetTo);
    s.artnetBroadcast = network.artnetBroadcast;
    return s;
}

// Works in two passes: the first copies the options that are not the panel's, the second appends
// the panel's own at the end. With universe "5", `--sacn 1 --base 0x120` becomes `--base 0x120
// --sacn 5`. A universe field of blanks counts as switched off.
std::vector<std::string> withOutputs(std::span<const std::string> options,
                                     const web::OutputSettings& settings, bool withName) {
    const std::string_view sacn = trimmed(settings.sacnUniverse);
    const std::string_view artnet = trimmed(settings.artnetUniverse);
    std::vector<std::string> words;
    for (std::size_t i = 0; i < options.size(); ++i) {
        const std::string& option = options[i];
        // False for a flag that ends the list, which keeps both branches below from reaching past
        // the last option.
        const bool hasValue = i + 1 < options.size();
        if (ownsWithValue(option) || (option == "--sacn-interface" && sacn.empty()) ||
            (option == "--artnet-interface" && artnet.empty())) {
            i += hasValue ? 1 : 0;
        } else if (option == "--artnet-broadcast") {
            continue;
        } else {
            words.push_back(option);
            // The value is copied together with its flag, so it is never itself compared with the
            // option names.
            if (takesValue(option) && hasValue) words.push_back(options[++i]);
        }
    }
    const auto add = [&](const char* flag, std::string_view value) {
        words.emplace_back(flag);
        words.emplace_back(value);
    };
    // A target or a priority without a universe is given all the same: run's check refuses it,
    // rather than the panel dropping what the user typed.
    if (!sacn.empty()) add("--sacn", sacn);
    for (const std::string& host : hostsOf(settings.sacnTo)) add("--sacn-to", host);
    if (const auto priority = trimmed(settings.sacnPriority); !priority.empty())
        add("--sacn-priority", priority);
    // The name goes in as one word, so blanks inside it survive, unlike in the host fields.
    if (const auto name = trimmed(settings.sacnName); withName && !sacn.empty() && !name.empty())
        add("--sacn-name", name);
    if (!artnet.empty()) add("--artnet", artnet);
    for (const std::string& host : hostsOf(settings.artnetTo)) add("--artnet-to", host);
    if (settings.artnetBroadcast) words.emplace_back("--artnet-broadcast");
    return words;
}

// Cuts out the first option in the message and compares it whole, so "--sacn-to" is not taken for
// "--sacn". The environment variable is tested first because a refused name may be reported under
// it, without any option.
std::string fieldOf(std::string_view message) {
    if (message.starts_with("KVTCARD_SACN_NAME")) return "sacnName";
    const auto at = message.find("--");
    if (at == std::string_view::npos) return "";
    std::size_t end = at + 2;
    // The cast is needed because islower is undefined for negative values, which bytes beyond
    // ASCII can have as plain char.
    while (end < message.size() &&
           (std::islower(static_cast<unsigned char>(message[end])) || message[end] == '-'))
        ++end;
    const std::string_view flag = message.substr(at, end - at);
    static constexpr std::pair<std::string_view, std::string_view> kFields[] = {
        {"--sacn", "sacnUniverse"},
        {"--sacn-to", "sacnTo"},
        {"--sacn-priority", "sacnPriority"},
        {"--sacn-name", "sacnName"},
        {"--artnet", "artnetUniverse"},
        {"--artnet-to", "artnetTo"},
        {"--artnet-broadcast", "artnetBroadcast"},
    };
    for (const auto& [option, field] : kFields)
        if (flag == option) return std::string(field);
    return "";
}

// Only computes: nothing is written or restarted here, so a refusal at any step leaves the file
// and the outputs as they are.
std::variant<OutputsChange, web::SettingsRefusal> changeOutputs(
    std::string_view fileText, std::span<const std::string> runningArgs,
    const web::OutputSettings& settings) {
    const auto fileOptions = parseCardConfig(fileText);
    if (!fileOptions)
        return SettingsRefusal{Why::FileNotWritten, "",
                               "the configuration file cannot be read: " + fileOptions.error()};
    // The name is checked even while sACN is off: the file keeps it for later.
    const std::string name(trimmed(settings.sacnName));
    // The scratch options are thrown away; only the verdict on the name counts.
    if (!name.empty()) {
        net::NetOutputOptions scratch;
        if (const auto taken = net::takeNetOption("--sacn-name", name, scratch); !taken)
            return badValue(taken.error());
    }
    // The file as the card reads it at its next start, then the running card: both as run
    // checks its options, the first refusal beside its field.
    const std::vector<std::string> fileWords = withOutputs(*fileOptions, settings, false);
    // fileWords leaves the name out, so it is passed separately, in the place the environment
    // variable takes at the next start.
    if (const auto checked = parseRunOptions(viewsOf(fileWords), name); !checked)
        return badValue(checked.error());
    auto text = withCardOptions(fileText, fileWords, name);
    if (!text) return badValue(text.error());
    const std::vector<std::string> runningWords = withOutputs(runningArgs, settings, true);
    // Here the name is already among the words. The empty source name keeps the environment out;
    // otherwise a name cleared in the panel could come back from KVTCARD_SACN_NAME.
    auto running = parseRunOptions(viewsOf(runningWords), "");
    if (!running) return badValue(running.error());
    return OutputsChange{std::move(text).value(), std::move(running).value()};
}

// defaultName_ reads the member running_, as the parameter has been moved from by then. This
// relies on running_ being declared before it in the class.
ConfigFileSettings::ConfigFileSettings(RunOptions running, Result<std::string> configPath,
                                       OutputsRestart restart)
    : running_(std::move(running)),
      configPath_(configPath ? *configPath : std::string()),
      noConfigPath_(configPath ? std::string() : configPath.error()),
      restart_(std::move(restart)),
      defaultName_(net::cardLongName(running_.base, net::localHostName())) {}

// Built from the running options rather than the file, so the panel shows what the card is using.
web::SettingsView ConfigFileSettings::current() {
    return {outputSettingsOf(running_.network), configPath_, defaultName_};
}

std::variant<web::SettingsView, web::SettingsRefusal> ConfigFileSettings::save(
    const web::OutputSettings& settings) {
    if (configPath_.empty()) {
        return SettingsRefusal{Why::FileNotWritten, "",
                               "the card has no configuration file: " + noConfigPath_};
    }
    std::string text;
    std::error_code ec;
    // Without a file, text stays empty and the change starts from an empty configuration.
    if (std::filesystem::exists(utf8Path(configPath_), ec)) {
        std::ifstream in(utf8Path(configPath_), std::ios::binary);
        std::stringstream read;
        read << in.rdbuf();
        // Tests `in`, not `read`: copying an empty file sets the fail bit on `read` although
        // nothing went wrong.
        if (!in) return SettingsRefusal{Why::FileNotWritten, "", "cannot read " + configPath_};
        text = read.str();
    }
    auto change = changeOutputs(text, running_.args, settings);
    if (auto* refused = std::get_if<SettingsRefusal>(&change)) return std::move(*refused);
    OutputsChange& next = std::get<OutputsChange>(change);
    // Made before the file is written, put in after: a file that cannot be written leaves the
    // running outputs as they were, and outputs that cannot be made leave the file.
    auto made = restart_.make(next.running);
    if (!made)
        return SettingsRefusal{Why::OutputsNotMade, "",
                               "the outputs cannot be made: " + made.error()};
    if (const auto written = web::writeCardConfig(configPath_, next.fileText); !written)
        return SettingsRefusal{Why::FileNotWritten, "", written.error()};
    // From here on nothing is refused. running_ follows the outputs, because its args are what the
    // next save starts from and its network is what current() shows.
    restart_.putIn(std::move(made).value());
    running_ = std::move(next.running);
    return current();
}

}  // namespace kvt
