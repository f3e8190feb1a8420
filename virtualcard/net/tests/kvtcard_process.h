// A `kvtcard run --headless` the test starts, waits for and stops again.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kvt::net::testing {

class KvtcardProcess {
  public:
    // Runs `kvtcard run --headless ARGS...`; its stderr goes to a file that log() reads.
    KvtcardProcess(std::string kvtcard, const std::vector<std::string>& args);
    KvtcardProcess(const KvtcardProcess&) = delete;
    KvtcardProcess& operator=(const KvtcardProcess&) = delete;
    ~KvtcardProcess();  // SIGTERM, as Ctrl+C would, then waits

    // Waits until the card answers `kvtcard status` at `base`; false if kvtcard ended first.
    bool waitPluggedIn(const std::string& base);
    // Waits for the process to end by itself; its exit code, or -1 after 10 s or on a signal.
    int waitExit();
    void stop();
    std::string log() const;
    std::string status(const std::string& base) const;  // the output of `kvtcard status`

  private:
    std::string kvtcard_;
    std::string logFile_;
    pid_t pid_ = -1;
    int exitCode_ = -1;
};

}  // namespace kvt::net::testing
