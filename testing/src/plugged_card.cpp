// SPDX-License-Identifier: Apache-2.0
#include "kvt/testing/plugged_card.h"

#include "kvt/testing/eventually.h"

namespace kvt::testing {
namespace {

// Keeps one long-running kvtcard process that holds the card, and starts a short-lived one for
// each status, peek or poke at the same base. The constructor decides from the first process's
// stderr whether the card is in. Status and peek then judge their own process by its exit code.
std::vector<std::string> runArgs(const std::string& base, int typeCode,
                                 const std::vector<std::string>& args) {
    std::vector<std::string> all{"run", "--headless", "--base",
                                 base,  "--type",     std::to_string(typeCode)};
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

}  // namespace

// runArgs reads base_, not the moved-from parameter; this relies on base_ being declared before
// process_.
PluggedCard::PluggedCard(std::string base, int typeCode, const std::vector<std::string>& args)
    : base_(std::move(base)), process_(kKvtcard, runArgs(base_, typeCode, args)) {
    const auto said = [&] {
        return process_.err().find("virtual card plugged in at") != std::string::npos;
    };
    // A child that ends cuts the wait short. Both conditions are asked again afterwards, so one
    // that printed the line and then exited does not count.
    plugged_ = eventually([&] { return said() || process_.ended(nullptr); }) && said() &&
               !process_.ended(nullptr);
}

std::string PluggedCard::status() const {
    const auto f = runToEnd(kKvtcard, {"status", "--base", base_});
    return f.exitCode == 0 ? f.out : "";
}

std::string PluggedCard::peek(int address, int count) const {
    // A failure comes back as text, so a comparison with an expected value fails and shows the
    // reason.
    auto f = runToEnd(kKvtcard,
                      {"peek", "--base", base_, std::to_string(address), std::to_string(count)});
    if (!f.out.empty() && f.out.back() == '\n') f.out.pop_back();
    return f.exitCode == 0 ? f.out : "peek failed: " + f.err;
}

void PluggedCard::poke(int address, const std::vector<int>& values) const {
    std::vector<std::string> args{"poke", "--base", base_, std::to_string(address)};
    for (int v : values) args.push_back(std::to_string(v));
    runToEnd(kKvtcard, args);
}

}  // namespace kvt::testing
