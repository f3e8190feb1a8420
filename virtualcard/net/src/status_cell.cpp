// SPDX-License-Identifier: Apache-2.0
// Keeps the status and logs the transitions a user has to hear about.
#include "kvtcard/net/status_cell.h"

#include <cstdio>
#include <utility>

namespace kvt::net {

LogSink stderrLog() {
    return [](const std::string& line) { std::fprintf(stderr, "kvtcard: %s\n", line.c_str()); };
}

StatusCell::StatusCell(std::string name, LogSink log)
    : name_(std::move(name)), log_(std::move(log)) {}

void StatusCell::set(OutputState state, std::string detail) {
    std::string line;
    {
        std::lock_guard lock(mutex_);
        const bool wasError = status_.state == OutputState::Error;
        const bool isError = state == OutputState::Error;
        // A detail says what the output waits for or what went wrong: each new one is news.
        if (!detail.empty() && (state != status_.state || status_.detail != detail))
            line = name_ + ": " + detail;
        else if (wasError && !isError)
            line = name_ + ": " + (state == OutputState::Sending ? "sendet wieder" : "gestoppt");
        status_ = {state, std::move(detail)};
    }
    if (!line.empty() && log_) log_(line);
}

void StatusCell::clear() {
    std::lock_guard lock(mutex_);
    status_ = {};
}

void StatusCell::note(const std::string& text) const {
    if (log_) log_(name_ + ": " + text);
}

OutputStatus StatusCell::get() const {
    std::lock_guard lock(mutex_);
    return status_;
}

}  // namespace kvt::net
