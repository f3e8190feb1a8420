// SPDX-License-Identifier: Apache-2.0
// An output's status, read by the monitor from any thread, with each change into and out of
// an error, and each thing it waits for, reported once to the log (not once per frame).
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "kvtcard/dmx_output.h"

namespace kvt::net {

using LogSink = std::function<void(const std::string& line)>;

// Writes the line to stderr.
LogSink stderrLog();

class StatusCell {
  public:
    // `name` opens each log line, for example "sACN 127.0.0.1:5568".
    StatusCell(std::string name, LogSink log);

    void set(OutputState state, std::string detail = {});
    // Stopped with nothing to wait for, without a line: the caller says why itself.
    void clear();
    // A line for the log that does not change the status.
    void note(const std::string& text) const;
    OutputStatus get() const;

  private:
    std::string name_;
    LogSink log_;
    mutable std::mutex mutex_;
    OutputStatus status_;
};

}  // namespace kvt::net
