// SPDX-License-Identifier: Apache-2.0
// kvtcard: plugs in a virtual DMX card for this user and reads or writes a plugged-in card.
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "command_help.h"
#include "command_line.h"
#include "run_command.h"

// Turns the arguments into UTF-8 and hands them to the function for the first one, whose return
// value becomes the exit code. Without a command, runWithoutCommand may supply the code; otherwise
// the usage goes to stderr. Help and version texts go to stdout with kExitOk, while an unknown
// command ends in kExitBadArguments.
int main(int argc, char** argv) {
    // In UTF-8 on every system (Windows hands main() its ANSI code page).
    std::vector<std::string> utf8 = kvt::commandLineArguments(argc, argv);
    // argv is pointed into the strings of utf8 and closed with a null pointer, as main's own is.
    // Both vectors must stay unchanged while argv or args is in use.
    std::vector<char*> pointers;
    for (std::string& argument : utf8) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    argv = pointers.data();
    if (argc < 2) {
        if (const auto code = kvt::runWithoutCommand(argv)) return *code;
        std::fputs(kvt::kUsage, stderr);
        return kvt::kExitBadArguments;
    }
    const std::string_view command = argv[1];
    const std::vector<std::string_view> args(argv + 2, argv + argc);
    if (command == "--version") {
        std::fputs(kvt::versionText().c_str(), stdout);
        return kvt::kExitOk;
    }
    // Comes before the commands, so that asking for help on stop prints its text and stops no
    // card. A command without a help text goes on below.
    if (kvt::asksForHelp(args)) {
        if (const auto help = kvt::commandHelp(command)) {
            std::fputs(help->c_str(), stdout);
            return kvt::kExitOk;
        }
    }
    if (command == "run") return kvt::runCommand(argc, argv);

    if (command == "status") return kvt::statusCommand(args, std::cout, std::cerr);
    if (command == "peek") return kvt::peekCommand(args, std::cout, std::cerr);
    if (command == "poke") return kvt::pokeCommand(args, std::cout, std::cerr);
    if (command == "open") return kvt::openCommand(args, std::cout, std::cerr, kvt::openInBrowser);
    if (command == "stop")
        return kvt::stopCommand(args, std::cout, std::cerr, kvt::requestCardStop);
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kvt::kUsage, stdout);
        return kvt::kExitOk;
    }
    std::fprintf(stderr, "kvtcard: unknown command \"%s\"\n%s", argv[1], kvt::kUsage);
    return kvt::kExitBadArguments;
}
