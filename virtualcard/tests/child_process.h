// Runs kvtcard as a separate process, the way a user's shell would, for the cross-process tests.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kvt::testing {

struct Finished {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs program with args to its end and returns what it printed.
Finished runToEnd(const std::string& program, const std::vector<std::string>& args);

// A process running in the background, killed (SIGTERM, then SIGKILL) if still running when
// this is destroyed. Its stderr goes to a file that err() reads.
class Background {
  public:
    Background(const std::string& program, const std::vector<std::string>& args);
    ~Background();
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    pid_t pid() const { return pid_; }
    // Sends sig and waits for the end; the exit code, or -signal when a signal ended it.
    int stop(int sig);
    // Whether it has ended; then its exit code is in *code.
    bool ended(int* code);
    std::string err() const;

  private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;
    std::string errPath_;
};

}  // namespace kvt::testing
