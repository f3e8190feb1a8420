// SPDX-License-Identifier: Apache-2.0
// The lookup loop of a target: ask, wait, ask again.
#include "kvtcard/net/resolving_target.h"

#include <condition_variable>
#include <memory>
#include <utility>

#include "kvt/sleep_for.h"
#include "kvtcard/net/quiet_thread.h"

namespace kvt::net {
ResolvingTarget::ResolvingTarget(Ipv4Endpoint fixed) : current_(fixed) {}

ResolvingTarget::ResolvingTarget(std::string what, Lookup lookup, std::uint16_t port,
                                 StatusCell& status, std::string waitingText, LogSink log,
                                 ResolveTiming timing)
    : what_(std::move(what)),
      lookup_(std::move(lookup)),
      port_(port),
      status_(&status),
      log_(std::move(log)),
      timing_(timing) {
    status_->set(OutputState::Stopped, std::move(waitingText));
    thread_ = threadWithSignalsBlocked([this](std::stop_token stop) { run(stop); });
}

ResolvingTarget::~ResolvingTarget() {
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
}

std::optional<Ipv4Endpoint> ResolvingTarget::current() const {
    std::lock_guard lock(mutex_);
    return current_;
}

void ResolvingTarget::run(std::stop_token stop) {
    std::string lastError;
    while (!stop.stop_requested()) {
        const LookupResult result = lookup_(stop);
        if (stop.stop_requested()) return;
        const std::optional<Ipv4Endpoint> before = current();  // only this thread writes it
        if (result.address) {
            lastError.clear();
            if (!before || before->address != *result.address) {
                // Nothing can be sent yet, so nothing races with this: the state leaves the
                // waiting text or the error before the output may send.
                if (!before) status_->clear();
                if (log_) log_(what_ + " ist " + ipv4Text(*result.address));
                std::lock_guard lock(mutex_);
                current_ = Ipv4Endpoint{*result.address, port_};
            }
        } else if (!before) {
            status_->set(OutputState::Error, result.error);
        } else if (result.error != lastError) {
            // The old address stays: the node is most likely still there.
            lastError = result.error;
            if (log_)
                log_(what_ + ": " + result.error + "; sende weiter an " +
                     ipv4Text(before->address));
        }
        const auto wait = current() ? timing_.refresh : timing_.retry;
        sleepFor(stop, wait);
    }
}

ResolvingTarget::Lookup hostLookup(std::string host,
                                   std::function<LookupResult(const std::string&)> ask) {
    struct Answer {
        std::mutex mutex;
        std::condition_variable_any done;
        std::optional<LookupResult> result;
    };
    // The lookup still under way, if any: the target's own thread alone asks.
    auto pending = std::make_shared<std::shared_ptr<Answer>>();
    return [host = std::move(host), ask = std::move(ask), pending](std::stop_token stop) {
        if (!*pending) {
            auto answer = std::make_shared<Answer>();
            *pending = answer;
            // Holds only what it needs and the shared answer: it may outlive the target.
            threadWithSignalsBlocked([answer, host, ask] {
                LookupResult result = ask(host);
                std::lock_guard lock(answer->mutex);
                answer->result = std::move(result);
                answer->done.notify_all();
            }).detach();
        }
        const std::shared_ptr<Answer> answer = *pending;
        std::unique_lock lock(answer->mutex);
        if (!answer->done.wait_for(lock, stop, kSlowLookup,
                                   [&] { return answer->result.has_value(); })) {
            if (stop.stop_requested()) return LookupResult{};
            return LookupResult{std::nullopt,
                                "Name " + host + " nicht aufgelöst: " + kNoNameServerText};
        }
        pending->reset();
        return *answer->result;
    };
}

}  // namespace kvt::net
