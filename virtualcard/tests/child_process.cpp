// fork and exec with the child's output in temporary files.
#include "child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace kvt::testing {
namespace {

// The process id keeps test programs running side by side apart, and the counter keeps calls
// within one process apart. Only a name is made here; the file appears when spawn opens it.
std::string tempPath(const char* what) {
    static std::atomic<int> counter{0};
    return ::testing::TempDir() + "kvtcard-" + std::to_string(::getpid()) + "-" + what + "-" +
           std::to_string(counter++);
}

// A file that cannot be opened reads as an empty string, not as an error.
std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

pid_t spawn(const std::string& program, const std::vector<std::string>& args,
            const std::string& outPath, const std::string& errPath) {
    // The array holds pointers into program and args, not copies, and execv needs the null pointer
    // at its end.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    // Redirecting in the child leaves the test's own stdout and stderr alone. If execv returns, it
    // has failed: _exit then ends the child with 127, without running the exit handlers or
    // flushing the stdio buffers inherited from the test.
    if (pid == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    return pid;
}

// Exit code 3 gives 3 and an end by SIGTERM gives -15, so the sign tells the two apart.
int exitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return -WTERMSIG(status);
    return -1000;
}

}  // namespace

Finished runToEnd(const std::string& program, const std::vector<std::string>& args) {
    const std::string outPath = tempPath("out");
    const std::string errPath = tempPath("err");
    const pid_t pid = spawn(program, args, outPath, errPath);
    int status = 0;
    ::waitpid(pid, &status, 0);
    Finished f{exitCodeOf(status), slurp(outPath), slurp(errPath)};
    ::unlink(outPath.c_str());
    ::unlink(errPath.c_str());
    return f;
}

Background::Background(const std::string& program, const std::vector<std::string>& args)
    : errPath_(tempPath("err")) {
    pid_ = spawn(program, args, "/dev/null", errPath_);
}

Background::~Background() {
    if (!reaped_) stop(SIGTERM);
    ::unlink(errPath_.c_str());
}

bool Background::ended(int* code) {
    // WNOHANG returns 0 while the child runs. Once it is reaped its pid may be reused, so it is
    // not waited for again and later calls answer from status_.
    if (!reaped_ && ::waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
    if (reaped_ && code != nullptr) *code = exitCodeOf(status_);
    return reaped_;
}

int Background::stop(int sig) {
    if (!reaped_) {
        ::kill(pid_, sig);
        // A clean end takes milliseconds; do not hang a test on one that does not come.
        for (int i = 0; i < 500 && !ended(nullptr); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Reached after about 5 s (500 waits of 10 ms). SIGKILL cannot be caught, so the blocking
        // waitpid gets its end, normally reported as -9.
        if (!reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status_, 0);
            reaped_ = true;
        }
    }
    return exitCodeOf(status_);
}

std::string Background::err() const { return slurp(errPath_); }

}  // namespace kvt::testing
