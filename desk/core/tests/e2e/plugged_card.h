// A virtual card plugged in by a `kvtcard run --headless` child process, read with peek/poke.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"

namespace tolva6::testing {

inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

inline const std::string kKvtcard = KVT_KVTCARD_PATH;

class PluggedCard {
  public:
    explicit PluggedCard(int typeCode = 128, std::string base = "0x100")
        : base_(std::move(base)),
          process_(kKvtcard,
                   {"run", "--headless", "--base", base_, "--type", std::to_string(typeCode)}) {
        // Its own word, not the status: the base may be taken by another program's card.
        plugged_ =
            eventually([&] {
                return process_.err().find("virtual card plugged in at") != std::string::npos ||
                       process_.ended(nullptr);
            }) &&
            !process_.ended(nullptr) && !status().empty();
    }
    bool plugged() const { return plugged_; }
    std::string err() const { return process_.err(); }
    void pullOut() { process_.stop(SIGTERM); }

    // `kvtcard status` output, "" when the card does not answer.
    std::string status() const {
        const auto f = kvt::testing::runToEnd(kKvtcard, {"status", "--base", base_});
        return f.exitCode == 0 ? f.out : "";
    }
    // COUNT bytes from address as `kvtcard peek` prints them, without the line end.
    std::string peek(int address, int count = 1) const {
        auto f = kvt::testing::runToEnd(
            kKvtcard, {"peek", "--base", base_, std::to_string(address), std::to_string(count)});
        if (!f.out.empty() && f.out.back() == '\n') f.out.pop_back();
        return f.exitCode == 0 ? f.out : "peek failed: " + f.err;
    }
    void poke(int address, const std::vector<int>& values) const {
        std::vector<std::string> args{"poke", "--base", base_, std::to_string(address)};
        for (int v : values) args.push_back(std::to_string(v));
        kvt::testing::runToEnd(kKvtcard, args);
    }

  private:
    std::string base_;
    kvt::testing::Background process_;
    bool plugged_ = false;
};

}  // namespace tolva6::testing
