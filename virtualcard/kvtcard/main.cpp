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

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

namespace {

// Windows hands main() its arguments in the ANSI code page, in which a source name such as
// "Bühne" or an adapter's friendly name is not UTF-8 (and characters outside that code page are
// lost): the card takes them from the wide command line instead, in UTF-8 as everywhere else.
std::vector<std::string> utf8Arguments(int argc, char** argv) {
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide != nullptr) {
        for (int i = 0; i < count; ++i) {
            const int size =
                ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
            std::string argument(size > 0 ? static_cast<std::size_t>(size) : 1, '\0');
            if (size > 0)
                ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, argument.data(), size, nullptr,
                                      nullptr);
            argument.resize(argument.size() - 1);  // the NUL
            arguments.push_back(std::move(argument));
        }
        ::LocalFree(wide);
    }
    if (wide == nullptr || count != argc) arguments.assign(argv, argv + argc);
    return arguments;
}

}  // namespace
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
    std::vector<std::string> utf8 = utf8Arguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& argument : utf8) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    argv = pointers.data();
#endif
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
