// SPDX-License-Identifier: Apache-2.0
// Qt ends a program that cannot open its platform (qFatal): here only a child of kvtcard does.
#include "display_probe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>

#include "kvt/unique_fd.h"

namespace kvt {
namespace {

int reportFd = -1;

// In the child: Qt's messages go to the parent, a fatal one ends the child quietly.
void reportMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) ::_exit(3);  // "failed to start": what the warnings said is why
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    const QByteArray line = message.trimmed().toLocal8Bit() + '\n';
    if (::write(reportFd, line.constData(), static_cast<std::size_t>(line.size())) < 0) {
        // The parent has gone: nobody to tell.
    }
}

[[noreturn]] void openPlatform(int fd) {
    reportFd = fd;
    qInstallMessageHandler(reportMessage);
    int argc = 1;
    char name[] = "kvtcard";
    char* argv[] = {name, nullptr};
    // Opened is enough: the child ends without closing it, as fast as it can.
    new QGuiApplication(argc, argv);
    ::_exit(0);
}

std::string environmentText() {
    std::string text;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0') continue;
        text += (text.empty() ? "" : ", ") + std::string(name) + "=" + value;
    }
    return text.empty() ? "no display set" : text;
}

}  // namespace

Result<void> displayProblem(std::chrono::milliseconds limit) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return fail(std::string("pipe: ") + std::strerror(errno));
    UniqueFd readEnd(fds[0]);
    UniqueFd writeEnd(fds[1]);
    const pid_t child = ::fork();
    if (child < 0) return fail(std::string("fork: ") + std::strerror(errno));
    if (child == 0) openPlatform(writeEnd.get());
    writeEnd.reset();

    std::string said;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool answered = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd pfd{readEnd.get(), POLLIN, 0};
        if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[512];
        const ssize_t n = ::read(readEnd.get(), buffer, sizeof buffer);
        if (n <= 0) {  // the child has ended
            answered = true;
            break;
        }
        said.append(buffer, static_cast<std::size_t>(n));
    }
    if (!answered) ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!answered) return fail("the display does not answer (" + environmentText() + ")");
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
    // Each platform Qt tried says why it failed; that a plugin "was found" is no news.
    std::string why;
    for (std::size_t at = 0, end; at < said.size(); at = end + 1) {
        end = said.find('\n', at);
        if (end == std::string::npos) end = said.size();
        const std::string line = said.substr(at, end - at);
        if (line.empty() || line.find("even though it was found") != std::string::npos) continue;
        why += (why.empty() ? "" : "; ") + line;
    }
    return fail((why.empty() ? std::string("Qt cannot open its platform") : why) + " (" +
                environmentText() + ")");
}

}  // namespace kvt
