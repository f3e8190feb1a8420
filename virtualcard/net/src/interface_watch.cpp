// SPDX-License-Identifier: Apache-2.0
// Looks for the chosen interface once a second and says when it comes or goes.
#include "kvtcard/net/interface_watch.h"

#include <utility>

#include "kvtcard/net/quiet_thread.h"
#include "kvtcard/net/udp_sender.h"

namespace kvt::net {

// Keeps a current answer to whether the chosen interface is there. A background thread runs the
// finder at each interval and stores the result under a mutex, where current, problem and text
// read it from other threads. The constructor looks once itself before it starts the thread, so
// there is an answer from the beginning. readyOnWatchedInterface uses that answer to set up a
// sender before a frame goes out.
InterfaceWatch::InterfaceWatch(std::string spec, std::string name, LogSink log,
                               std::chrono::milliseconds interval, Find find)
    : spec_(std::move(spec)),
      name_(std::move(name)),
      log_(std::move(log)),
      interval_(interval),
      find_(find ? std::move(find) : Find([this] { return namedInterface(spec_); })) {
    look();
    thread_ = threadWithSignalsBlocked([this](std::stop_token stop) { run(stop); });
}

InterfaceWatch::~InterfaceWatch() {
    if (thread_.joinable()) {
        // The stop request ends the wait in run() early. The thread is joined here because it uses
        // members that are destroyed after this body.
        thread_.request_stop();
        thread_.join();
    }
}

std::optional<LocalInterface> InterfaceWatch::current() const {
    std::lock_guard lock(mutex_);
    return current_;
}

std::string InterfaceWatch::problem() const {
    std::lock_guard lock(mutex_);
    return problem_;
}

std::string InterfaceWatch::text() const {
    std::lock_guard lock(mutex_);
    if (current_) return interfaceText(*current_);
    return spec_ + ": " + problem_;
}

void InterfaceWatch::look() {
    // Called without the lock, so a slow lookup does not hold up current() in a sending thread.
    const auto result = find_();
    const std::optional<LocalInterface> found =
        result ? std::optional<LocalInterface>(*result) : std::nullopt;
    const std::string problem = result ? std::string() : result.error();
    std::string line;
    {
        std::lock_guard lock(mutex_);
        // An unchanged result is not logged again. looked_ lets the first result through even if
        // it equals the initial values.
        if (looked_ && found == current_ && problem == problem_) return;
        // Where it is missing, the output's state says so (and logs it) when it would send.
        if (found) line = "sendet über " + interfaceText(*found);
        looked_ = true;
        current_ = found;
        problem_ = problem;
    }
    // Logged after the lock is released, so a sink that asks this object for its state does not
    // deadlock.
    if (log_ && !line.empty()) log_(name_ + ": " + line);
}

void InterfaceWatch::run(std::stop_token stop) {
    while (!stop.stop_requested()) {
        {
            std::unique_lock lock(mutex_);
            // The predicate stays false, so only a stop request or the end of the interval ends
            // the wait; the check below tells them apart.
            if (wake_.wait_for(lock, stop, interval_, [] { return false; })) return;
        }
        if (stop.stop_requested()) return;
        look();
    }
}

bool readyOnWatchedInterface(const InterfaceWatch* via, UdpSender& sender, StatusCell& status,
                             std::optional<LocalInterface>& sendingFrom) {
    if (via == nullptr) return true;
    const auto now = via->current();
    if (!now) {
        status.set(OutputState::Error, via->problem());
        // Forgotten so that sendFrom runs again when the interface returns, even with the same
        // address.
        sendingFrom.reset();
        return false;
    }
    if (now != sendingFrom) {
        if (const std::error_code error = sender.sendFrom(&*now)) {
            status.set(OutputState::Error,
                       "Schnittstelle " + interfaceText(*now) + ": " + error.message());
            return false;
        }
        // Set only after sendFrom succeeded, so a failed switch is tried again on the next call.
        sendingFrom = now;
    }
    return true;
}

}  // namespace kvt::net
