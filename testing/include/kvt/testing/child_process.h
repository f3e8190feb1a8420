// SPDX-License-Identifier: Apache-2.0
// Runs a program as a separate process, the way a user's shell would, for the tests and
// benchmarks that need one: to its end, or in the background until it is stopped.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kvt::testing {

// What a child process is started with. A program without a slash is searched in PATH.
struct Command {
    std::string program;
    std::vector<std::string> args;
    std::vector<std::string> env;  // "NAME=value" set on top of this process's environment
};

struct Finished {
    int exitCode = -1;  // the exit code, -signal when a signal ended it, 127 when exec failed
    std::string out;
    std::string err;
};

// Runs the command to its end (killed after limit) and returns what it printed.
Finished runToEnd(const Command& command,
                  std::chrono::milliseconds limit = std::chrono::seconds(30));
Finished runToEnd(const std::string& program, const std::vector<std::string>& args);

// Runs body in a forked copy of this process, with stdout and stderr into files; the exit code
// is what body returns. For what must not touch the test's own process: a namespace of its own,
// a library that reads its environment once. Call it before the test has threads of its own.
Finished runInChild(const std::function<int()>& body,
                    std::chrono::milliseconds limit = std::chrono::seconds(30));

// A process running in the background, stopped (SIGTERM, then SIGKILL) if still running when
// this is destroyed. Its stdin is /dev/null; stdout and stderr go to files that out() and
// err() read at any time.
class Background {
  public:
    explicit Background(const Command& command);
    explicit Background(const std::function<int()>& body);  // see runInChild
    Background(const std::string& program, const std::vector<std::string>& args);
    ~Background();
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    pid_t pid() const { return pid_; }
    // Sends sig and waits for the end, at most 5 s before SIGKILL; the exit code as above.
    int stop(int sig);
    // Whether it has ended; then its exit code is in *code.
    bool ended(int* code);
    // Waits for it to end by itself; its exit code, or nothing when it still runs after limit.
    std::optional<int> waitExit(std::chrono::milliseconds limit = std::chrono::seconds(10));
    std::string out() const;
    std::string err() const;

  private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;
    std::string outPath_;
    std::string errPath_;
};

}  // namespace kvt::testing
