// SPDX-License-Identifier: Apache-2.0
// The settings panel's rules: its fields merged into the card's configuration file and the
// running card's options, refused with the command line's own words beside the field, and the
// file written or not, the outputs restarted or left alone.
#include "output_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "card_config.h"

namespace kvt {
namespace {

using web::OutputSettings;
using web::SettingsRefusal;
using Words = std::vector<std::string>;

// Gives the message parseRunOptions has for these words, so a refusal can be compared with the
// parser's real text instead of a copy kept here. If the words parse after all, the result is
// "(accepted)", which equals no refusal message, and a row whose sameErrorAs is in fact valid
// fails visibly.
std::string commandLineError(const Words& words) {
    const std::vector<std::string_view> views(words.begin(), words.end());
    const auto parsed = parseRunOptions(views, "");
    return parsed ? "(accepted)" : parsed.error();
}

// One row for changeOutputs: file, running and settings go in, the rest is expected. A row with
// fileAfter set checks fileAfter and runningAfter; a row with nullptr checks field and sameErrorAs
// instead, and its runningAfter is not looked at.
struct ChangeCase {
    const char* name;
    const char* file;
    // The running card's options need not match the file's. In KeepsEveryOtherLineAndOption the
    // file keeps its --type 1 and the card its --base 0x120, while --artnet 3 leaves the card
    // because the panel's Art-Net universe is empty.
    Words running;
    OutputSettings settings;
    // Compared byte for byte, line ends included: WindowsLineEnds must keep its \r\n, and a last
    // line without a newline gets one when the file is rewritten.
    const char* fileAfter;  // nullptr: refused
    // Order counts here: the options that stay come first, then the outputs' options are appended.
    Words runningAfter;
    // Empty for a refusal when the fault lies in an option the panel has no field for, such as
    // --type 300 already in the file.
    const char* field = "";
    Words sameErrorAs = {};  // the command line that gives the refusal's words
};

// Fields a row does not name stay empty, and an empty universe turns that protocol off. In
// ProtocolOffTakesItsInterface the sACN universe is empty, so --sacn 1 and --sacn-interface eth0
// both go, while --artnet-interface eth1 stays because Art-Net is still on. The source name can
// hold blanks, so it has its own KVTCARD_SACN_NAME line and is not part of KVTCARD_OPTIONS.
const ChangeCase kChangeCases[] = {
    {"NewFile",
     "",
     {"--headless"},
     {.sacnUniverse = "1", .sacnTo = "10.0.0.5"},
     "KVTCARD_OPTIONS=--sacn 1 --sacn-to 10.0.0.5\n",
     {"--headless", "--sacn", "1", "--sacn-to", "10.0.0.5"}},
    {"KeepsEveryOtherLineAndOption",
     "# B\xc3\xbchne links\nLANG=de_DE.UTF-8\nKVTCARD_WEB_PASSWORD=geheim\n"
     "KVTCARD_OPTIONS=--type 1 --sacn 2 --sacn-to 10.0.0.9 --on-stop hold --interface eth1\n"
     "# Ende",
     {"--base", "0x120", "--artnet", "3", "--web", "off"},
     {.sacnUniverse = " 2 ", .sacnTo = "10.0.0.5, 10.0.0.6", .sacnPriority = "150"},
     "# B\xc3\xbchne links\nLANG=de_DE.UTF-8\nKVTCARD_WEB_PASSWORD=geheim\n"
     "KVTCARD_OPTIONS=--type 1 --on-stop hold --interface eth1 --sacn 2 --sacn-to 10.0.0.5 "
     "--sacn-to 10.0.0.6 --sacn-priority 150\n# Ende\n",
     {"--base", "0x120", "--web", "off", "--sacn", "2", "--sacn-to", "10.0.0.5", "--sacn-to",
      "10.0.0.6", "--sacn-priority", "150"}},
    {"NameWithBlanksInItsOwnLine",
     "KVTCARD_SACN_NAME=Alt\nKVTCARD_OPTIONS=--sacn 1\n",
     {"--sacn", "1", "--sacn-name", "Alt"},
     {.sacnUniverse = "1", .sacnName = "Pult links \xe2\x80\x93 B\xc3\xbchne"},
     "KVTCARD_SACN_NAME=Pult links \xe2\x80\x93 B\xc3\xbchne\nKVTCARD_OPTIONS=--sacn 1\n",
     {"--sacn", "1", "--sacn-name", "Pult links \xe2\x80\x93 B\xc3\xbchne"}},
    {"NameGoesWithItsLines",
     "KVTCARD_SACN_NAME=A\nKVTCARD_OPTIONS=--sacn 1\nKVTCARD_SACN_NAME=B\n",
     {"--sacn", "1"},
     {.sacnUniverse = "1"},
     "KVTCARD_OPTIONS=--sacn 1\n",
     {"--sacn", "1"}},
    {"NameKeptWhileSacnIsOff",
     "",
     {},
     {.sacnName = "Pult", .artnetUniverse = "0"},
     "KVTCARD_OPTIONS=--artnet 0\nKVTCARD_SACN_NAME=Pult\n",
     {"--artnet", "0"}},
    {"ProtocolOffTakesItsInterface",
     "KVTCARD_OPTIONS=--sacn 1 --sacn-interface eth0 --artnet 0 --artnet-interface eth1\n",
     {"--sacn", "1", "--sacn-interface", "eth0"},
     {.artnetUniverse = "0", .artnetBroadcast = true},
     "KVTCARD_OPTIONS=--artnet-interface eth1 --artnet 0 --artnet-broadcast\n",
     {"--artnet", "0", "--artnet-broadcast"}},
    {"WindowsLineEnds",
     "# x\r\nKVTCARD_OPTIONS=--artnet 0\r\n",
     {},
     {.sacnUniverse = "7"},
     "# x\r\nKVTCARD_OPTIONS=--sacn 7\r\n",
     {"--sacn", "7"}},
    {"EverythingOff",
     "KVTCARD_OPTIONS=\"--sacn 1\"\n",
     {"--sacn", "1"},
     {},
     "KVTCARD_OPTIONS=\n",
     {}},
    // Refused, with the words `kvtcard run` gives, beside the field they are about.
    {"UniverseOutOfRange",
     "",
     {},
     {.sacnUniverse = "0"},
     nullptr,
     {},
     "sacnUniverse",
     {"--sacn", "0"}},
    {"UniverseNoNumber",
     "",
     {},
     {.sacnUniverse = "eins"},
     nullptr,
     {},
     "sacnUniverse",
     {"--sacn", "eins"}},
    {"TargetWithoutUniverse",
     "",
     {},
     {.sacnTo = "10.0.0.5"},
     nullptr,
     {},
     "sacnTo",
     {"--sacn-to", "10.0.0.5"}},
    {"TargetTwice",
     "",
     {},
     {.sacnUniverse = "1", .sacnTo = "10.0.0.5 10.0.0.5"},
     nullptr,
     {},
     "sacnTo",
     {"--sacn", "1", "--sacn-to", "10.0.0.5", "--sacn-to", "10.0.0.5"}},
    {"MulticastTarget",
     "",
     {},
     {.sacnUniverse = "1", .sacnTo = "239.255.0.1"},
     nullptr,
     {},
     "sacnTo",
     {"--sacn", "1", "--sacn-to", "239.255.0.1"}},
    {"PriorityOutOfRange",
     "",
     {},
     {.sacnUniverse = "1", .sacnPriority = "201"},
     nullptr,
     {},
     "sacnPriority",
     {"--sacn", "1", "--sacn-priority", "201"}},
    {"NameWithAControlCharacter",
     "",
     {},
     {.sacnUniverse = "1", .sacnName = "a\x01z"},
     nullptr,
     {},
     "sacnName",
     {"--sacn", "1", "--sacn-name", "a\x01z"}},
    {"PortAddressOutOfRange",
     "",
     {},
     {.artnetUniverse = "32768"},
     nullptr,
     {},
     "artnetUniverse",
     {"--artnet", "32768"}},
    {"BroadcastAndTargets",
     "",
     {},
     {.artnetUniverse = "0", .artnetTo = "node", .artnetBroadcast = true},
     nullptr,
     {},
     "artnetBroadcast",
     {"--artnet", "0", "--artnet-to", "node", "--artnet-broadcast"}},
    {"AnotherOptionOfTheFileIsBad",
     "KVTCARD_OPTIONS=--type 300\n",
     {},
     {.sacnUniverse = "1"},
     nullptr,
     {},
     "",
     {"--type", "300"}},
};

class OutputsChangeTable : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(OutputsChangeTable, MergedOrRefusedAsTheCommandLineWould) {
    const ChangeCase& c = GetParam();
    const auto change = changeOutputs(c.file, c.running, c.settings);
    // The refused rows must return here: further down fileAfter is compared with a std::string,
    // which a null pointer does not allow.
    if (c.fileAfter == nullptr) {
        const auto* refused = std::get_if<SettingsRefusal>(&change);
        // The streamed text is evaluated only when the assertion fails, so std::get does not throw
        // on a row that passes.
        ASSERT_NE(refused, nullptr) << "accepted: " << std::get<OutputsChange>(change).fileText;
        EXPECT_EQ(refused->why, SettingsRefusal::Why::BadValue);
        EXPECT_EQ(refused->field, c.field);
        // Both sides come from running code, so rewording the parser's message keeps this passing;
        // it fails only if the panel and the command line disagree.
        EXPECT_EQ(refused->message, commandLineError(c.sameErrorAs));
        return;
    }
    const auto* done = std::get_if<OutputsChange>(&change);
    ASSERT_NE(done, nullptr) << std::get<SettingsRefusal>(change).message;
    EXPECT_EQ(done->fileText, c.fileAfter);
    EXPECT_EQ(done->running.args, c.runningAfter);
    // The card started from the file next time runs the outputs that run now.
    const auto fromFile = parseCardConfig(done->fileText);
    ASSERT_TRUE(fromFile) << fromFile.error();
    // The views point into the strings of fromFile, which has to stay alive until parseRunOptions
    // is done.
    const std::vector<std::string_view> views(fromFile->begin(), fromFile->end());
    const auto restarted = parseRunOptions(views, "");
    ASSERT_TRUE(restarted) << restarted.error();
    // Only the outputs are compared, since the other options of file and card may differ. In
    // ProtocolOffTakesItsInterface the file keeps --artnet-interface eth1 and the card has none,
    // yet the two must come out equal.
    EXPECT_EQ(outputSettingsOf(restarted->network), outputSettingsOf(done->running.network));
}

// gtest takes only letters, digits and underscores in these names and wants each one once, which
// binds the name column of the table.
INSTANTIATE_TEST_SUITE_P(Changes, OutputsChangeTable, ::testing::ValuesIn(kChangeCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(OutputsChange, FileThatCannotBeReadIsNotRewritten) {
    const auto change = changeOutputs("KVTCARD_OPTIONS=--sacn 1\noops\n", {}, {});
    const auto* refused = std::get_if<SettingsRefusal>(&change);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->why, SettingsRefusal::Why::FileNotWritten);
    EXPECT_NE(refused->message.find("line 2 is not NAME=value"), std::string::npos);
}

// The way back from options to panel fields: repeated --sacn-to values are joined with a comma and
// a blank, a form the panel also accepts as input, and 0x10 is shown in decimal as 16.
TEST(OutputSettingsOf, ShowsWhatTheOptionsAskFor) {
    const std::vector<std::string_view> args{"--sacn",   "3",         "--sacn-to",
                                             "a",        "--sacn-to", "b",
                                             "--artnet", "0x10",      "--artnet-broadcast"};
    const auto options = parseRunOptions(args, "");
    ASSERT_TRUE(options);
    const OutputSettings shown = outputSettingsOf(options->network);
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas
    // into several macro arguments.
    EXPECT_EQ(shown, (OutputSettings{.sacnUniverse = "3",
                                     .sacnTo = "a, b",
                                     .artnetUniverse = "16",
                                     .artnetBroadcast = true}));
}

// The file's own part: the whole file written, private, or nothing; the outputs restarted only
// once it is written.
class ConfigFileSettingsTest : public ::testing::Test {
  protected:
    ConfigFileSettingsTest() {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/kvtcard-settings-XXXXXX";
        root = ::mkdtemp(pattern);
    }
    ~ConfigFileSettingsTest() override { std::filesystem::remove_all(root); }

    // The running options are fixed here, whatever the file at path holds. The callbacks capture
    // the fixture, so the returned object must not outlive it.
    ConfigFileSettings settingsAt(const std::string& path) {
        const std::vector<std::string_view> args{"--headless", "--sacn", "1", "--sacn-to",
                                                 "10.0.0.1"};
        auto running = parseRunOptions(args, "");
        OutputsRestart restart{[this](const RunOptions& next) -> Result<OutputsRestart::Outputs> {
                                   // Recorded before the failure check, so made lists failed
                                   // attempts too.
                                   made.push_back(next.args);
                                   // Read at each call, so a test can switch makeWorks before or
                                   // after settingsAt.
                                   if (!makeWorks) return fail("no socket");
                                   return OutputsRestart::Outputs{};
                               },
                               [this](OutputsRestart::Outputs) { ++putIn; }};
        return ConfigFileSettings(*running, path, std::move(restart));
    }

    // A file that cannot be opened reads as empty text, so a test that a file is absent has to ask
    // the file system instead.
    static std::string read(const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string root;
    std::vector<Words> made;
    bool makeWorks = true;
    // Counts hand-overs of new outputs, not attempts to make them; a refused save must leave it at
    // 0.
    int putIn = 0;
};

TEST_F(ConfigFileSettingsTest, SaveWritesAPrivateFileAndRestartsTheOutputs) {
    const std::string folder = root + "/kvtcard";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);  // as `mkdir ~/.config/kvtcard` makes it
    const std::string path = folder + "/0x100.conf";
    // The temporary stream closes at the end of this statement, so the text is on disk before save
    // reads it.
    std::ofstream(path) << "# mine\nKVTCARD_OPTIONS=--sacn 1 --sacn-to 10.0.0.1\n";
    auto settings = settingsAt(path);
    EXPECT_EQ(settings.current().settings.sacnTo, "10.0.0.1");
    // The universe is repeated although it does not change: left empty, it would turn sACN off.
    const auto saved = settings.save({.sacnUniverse = "1", .sacnTo = "10.0.0.2"});
    ASSERT_TRUE(std::holds_alternative<web::SettingsView>(saved))
        << std::get<SettingsRefusal>(saved).message;
    EXPECT_EQ(read(path), "# mine\nKVTCARD_OPTIONS=--sacn 1 --sacn-to 10.0.0.2\n");
    // The keyword struct is needed because stat is also the name of the function called below.
    struct stat file {
    }, dir{};
    ASSERT_EQ(::stat(path.c_str(), &file), 0);
    ASSERT_EQ(::stat(folder.c_str(), &dir), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(dir.st_mode & 0777, 0700u);
    EXPECT_EQ(putIn, 1);
    EXPECT_EQ(settings.current().settings.sacnTo, "10.0.0.2");
    EXPECT_EQ(settings.current().file, path);
}

// The values themselves are valid, so only writing can fail. The outputs may already have been
// made by then, which is why putIn is checked and not made.
TEST_F(ConfigFileSettingsTest, FileThatCannotBeWrittenLeavesTheOutputsAlone) {
    // Under a plain file no folder can be made, not even by root.
    const std::string blocker = root + "/plain";
    std::ofstream(blocker) << "x";
    auto settings = settingsAt(blocker + "/kvtcard/0x100.conf");
    const auto saved = settings.save({.sacnUniverse = "1", .sacnTo = "10.0.0.2"});
    const auto* refused = std::get_if<SettingsRefusal>(&saved);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->why, SettingsRefusal::Why::FileNotWritten);
    EXPECT_NE(refused->message.find(blocker), std::string::npos) << refused->message;
    EXPECT_EQ(putIn, 0);
    EXPECT_EQ(settings.current().settings.sacnTo, "10.0.0.1");
}

// Together with the test before, this fixes the order inside save: make the new outputs, write the
// file, then put them in. Were the file written first, it would hold universe 2 here while the
// card still sends on 1.
TEST_F(ConfigFileSettingsTest, OutputsThatCannotBeMadeLeaveTheFile) {
    const std::string path = root + "/0x100.conf";
    std::ofstream(path) << "KVTCARD_OPTIONS=--sacn 1\n";
    makeWorks = false;
    auto settings = settingsAt(path);
    const auto saved = settings.save({.sacnUniverse = "2"});
    const auto* refused = std::get_if<SettingsRefusal>(&saved);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->why, SettingsRefusal::Why::OutputsNotMade);
    EXPECT_EQ(read(path), "KVTCARD_OPTIONS=--sacn 1\n");
    EXPECT_EQ(putIn, 0);
}

// 70000 is above 63999, the highest sACN universe. The refusal has to come before either side
// effect: no file appears at path, and no outputs are even tried.
TEST_F(ConfigFileSettingsTest, BadValueChangesNothing) {
    const std::string path = root + "/0x100.conf";
    auto settings = settingsAt(path);
    const auto saved = settings.save({.sacnUniverse = "70000"});
    ASSERT_TRUE(std::holds_alternative<SettingsRefusal>(saved));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(made.empty());
}

}  // namespace
}  // namespace kvt
