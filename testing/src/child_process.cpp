// SPDX-License-Identifier: Apache-2.0
// fork and exec with the child's output in temporary files: a file never fills up and blocks
// the child the way an unread pipe would, and it can be read while the child runs.
#include "kvt/testing/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace kvt::testing {
namespace {

std::string tempFile(const char* what) {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") +
                          "/kvt-child-" + what + "-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd >= 0) ::close(fd);
    return pattern;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// In the child after fork: stdin from /dev/null, stdout and stderr into their files.
void redirectInChild(const std::string& outPath, const std::string& errPath) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_TRUNC);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_TRUNC);
    if (in < 0 || out < 0 || err < 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
}

// Everything the child needs is made before fork: between fork and exec only calls that are
// safe in the child of a threaded process.
pid_t spawn(const Command& command, const std::string& outPath, const std::string& errPath) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const auto& mine : command.env) replaced = replaced || mine.starts_with(name);
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), command.env.begin(), command.env.end());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(command.program.c_str()));
    for (const auto& a : command.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        redirectInChild(outPath, errPath);
        ::execvpe(command.program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    return pid;
}

pid_t forkInto(const std::function<int()>& body, const std::string& outPath,
               const std::string& errPath) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        redirectInChild(outPath, errPath);
        // No exit handlers or static destructors of the parent's objects in the copy.
        ::_exit(body());
    }
    return pid;
}

int exitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return -WTERMSIG(status);
    return -1000;
}

}  // namespace

Finished runToEnd(const Command& command, std::chrono::milliseconds limit) {
    Background child(command);
    const std::optional<int> code = child.waitExit(limit);
    Finished f{code ? *code : child.stop(SIGKILL), child.out(), child.err()};
    return f;
}

Finished runToEnd(const std::string& program, const std::vector<std::string>& args) {
    return runToEnd(Command{program, args, {}});
}

Finished runInChild(const std::function<int()>& body, std::chrono::milliseconds limit) {
    Background child(body);
    const std::optional<int> code = child.waitExit(limit);
    Finished f{code ? *code : child.stop(SIGKILL), child.out(), child.err()};
    return f;
}

Background::Background(const std::function<int()>& body)
    : outPath_(tempFile("out")), errPath_(tempFile("err")) {
    pid_ = forkInto(body, outPath_, errPath_);
    if (pid_ < 0) {
        reaped_ = true;
        status_ = 127 << 8;
    }
}

Background::Background(const Command& command)
    : outPath_(tempFile("out")), errPath_(tempFile("err")) {
    pid_ = spawn(command, outPath_, errPath_);
    if (pid_ < 0) {  // nothing to wait for: reads as a program that could not be started
        reaped_ = true;
        status_ = 127 << 8;
    }
}

Background::Background(const std::string& program, const std::vector<std::string>& args)
    : Background(Command{program, args, {}}) {}

Background::~Background() {
    if (!reaped_) stop(SIGTERM);
    ::unlink(outPath_.c_str());
    ::unlink(errPath_.c_str());
}

bool Background::ended(int* code) {
    if (!reaped_ && ::waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
    if (reaped_ && code != nullptr) *code = exitCodeOf(status_);
    return reaped_;
}

std::optional<int> Background::waitExit(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int code = 0;
    while (!ended(&code)) {
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return code;
}

int Background::stop(int sig) {
    if (!reaped_) {
        ::kill(pid_, sig);
        // A clean end takes milliseconds; do not hang a test on one that does not come.
        if (!waitExit(std::chrono::seconds(5))) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status_, 0);
            reaped_ = true;
        }
    }
    return exitCodeOf(status_);
}

std::string Background::out() const { return slurp(outPath_); }
std::string Background::err() const { return slurp(errPath_); }

}  // namespace kvt::testing
