// Spawning and stopping `kvtcard run` for the end-to-end tests.
#include "kvtcard_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "private_network.h"

// Runs `kvtcard run --headless` as a child process with its output in a temporary log file, and
// asks about the card by running `kvtcard status` separately. The constructor spawns the child,
// waitPluggedIn polls until the card answers, and stop or the destructor ends it. All of them
// share pid_, which is positive only while there is a child left to reap; whoever reaps it sets
// pid_ to -1, so no later call signals or waits for a stale process id.
extern char** environ;

namespace kvt::net::testing {
namespace {

using namespace std::chrono_literals;

}  // namespace

KvtcardProcess::KvtcardProcess(std::string kvtcard, const std::vector<std::string>& args)
    : kvtcard_(std::move(kvtcard)) {
    char pattern[] = "/tmp/kvtcard-run-XXXXXX";
    const int fd = ::mkstemp(pattern);
    if (fd >= 0) ::close(fd);
    logFile_ = pattern;
    std::vector<std::string> argv = {kvtcard_, "run", "--headless"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    // These pointers refer into the strings of argv, so argv must be complete before this loop and
    // stay unchanged until the spawn.
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, logFile_.c_str(), O_WRONLY | O_TRUNC, 0);
    // Standard output duplicates the already opened log descriptor, so this must follow the open.
    // Both streams then share one file offset and do not overwrite each other.
    posix_spawn_file_actions_adddup2(&actions, 2, 1);
    if (::posix_spawn(&pid_, kvtcard_.c_str(), &actions, nullptr, raw.data(), environ) != 0)
        pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
}

KvtcardProcess::~KvtcardProcess() {
    stop();
    ::unlink(logFile_.c_str());
}

bool KvtcardProcess::waitPluggedIn(const std::string& base) {
    // At least five seconds of waiting in 500 rounds, plus the time the status commands take. A
    // child that has exited ends the wait at once.
    for (int i = 0; i < 500; ++i) {
        int status;
        if (pid_ <= 0 || ::waitpid(pid_, &status, WNOHANG) == pid_) {
            // status is filled in only if waitpid ran, hence the repeated test of pid_.
            if (pid_ > 0 && WIFEXITED(status)) exitCode_ = WEXITSTATUS(status);
            pid_ = -1;
            return false;
        }
        if (runCommand({kvtcard_, "status", "--base", base}).exitCode == 0) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

int KvtcardProcess::waitExit() {
    for (int i = 0; i < 1000 && pid_ > 0; ++i) {
        int status;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            // A child ended by a signal has no exit code and is reported as -1.
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            pid_ = -1;
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
    return exitCode_;
}

void KvtcardProcess::stop() {
    // Also protects the kill below: a pid of -1 would address every process the caller may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // Since -1 can also mean death by signal, pid_ tells whether the child outlived the ten
    // seconds or so of waitExit and needs SIGKILL.
    if (waitExit() == -1 && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

std::string KvtcardProcess::log() const {
    std::ifstream in(logFile_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string KvtcardProcess::status(const std::string& base) const {
    return runCommand({kvtcard_, "status", "--base", base}).output;
}

}  // namespace kvt::net::testing
