// SPDX-License-Identifier: Apache-2.0
// A virtual card plugged in by a `kvtcard run --headless` child process, read and written with
// kvtcard's peek and poke.
#pragma once

#include <csignal>
#include <string>
#include <vector>

#include "kvt/testing/child_process.h"

namespace kvt::testing {

// The kvtcard this build made.
inline const std::string kKvtcard = KVT_KVTCARD_PATH;

class PluggedCard {
  public:
    // Runs `kvtcard run --headless --base BASE --type TYPE ARGS...` and waits up to 5 s until it
    // is plugged in. Plugged in means: the process is still running and has said "virtual card
    // plugged in at" on its stderr. kvtcard says so only once its card is named and answers and
    // its output stage runs, so from then on `kvtcard status`, peek, poke and the library's
    // vbCardAdr all find it. Its own word, not an answer at the base: a card of another
    // program there answers too, and this kvtcard then ends without plugging in.
    explicit PluggedCard(std::string base = "0x100", int typeCode = 128,
                         const std::vector<std::string>& args = {});
    bool plugged() const { return plugged_; }
    // What kvtcard printed on stderr so far (it prints nothing on stdout while it runs).
    std::string log() const { return process_.err(); }
    // Pulls the card out as Ctrl+C would; kvtcard's exit code.
    int pullOut(int sig = SIGTERM) { return process_.stop(sig); }
    Background& process() { return process_; }

    // `kvtcard status` output, "" when the card does not answer.
    std::string status() const;
    // COUNT bytes from address as `kvtcard peek` prints them, without the line end.
    std::string peek(int address, int count = 1) const;
    void poke(int address, const std::vector<int>& values) const;

  private:
    std::string base_;
    Background process_;
    bool plugged_ = false;
};

}  // namespace kvt::testing
