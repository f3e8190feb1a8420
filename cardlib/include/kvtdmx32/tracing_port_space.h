// SPDX-License-Identifier: Apache-2.0
// Writes one line per port access to a trace file, in order, before the access returns.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "kvtdmx32/port_space.h"
#ifdef _WIN32
#include "kvt/unique_handle.h"
#else
#include "kvt/unique_fd.h"
#endif

namespace kvt {

// A file opened for appending; each line reaches it whole in one write. Writing never waits: a
// line that cannot be written (a full disk, a FIFO whose reader does not keep up) is dropped,
// and the first drop is said once on stderr, as is a failed close (the system may only then find
// that lines it took could not be written).
//
// Threads: appendLine may be called from any number of threads at once, as the library's
// callers make port accesses from any thread: each line goes out in single write calls on an
// append-only descriptor (handle), and the first drop is claimed through an atomic; there is no
// lock, so a tracing caller never waits for another. Opening and closing belong to one thread
// (the library opens it at its first call and never closes it).
class TraceFile {
  public:
    // Opens path for appending (created if missing), without waiting for a FIFO's reader. On
    // failure isOpen() is false and error() says why.
    explicit TraceFile(const std::string& path);
    ~TraceFile();
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    bool isOpen() const;
    const std::string& error() const { return error_; }
    void appendLine(const char* line, std::size_t length);

  private:
    void reportDropped(const char* why);
    void reportCloseFailed(const char* why);

#ifdef _WIN32
    UniqueHandle handle_;
#else
    UniqueFd handle_;
#endif
    std::string path_;
    std::string error_;
    bool isPipe_ = false;
    std::atomic<bool> dropReported_{false};
};

// "out 0x100 0xaa" / "in 0x102 0xff"
std::string traceLine(bool isRead, Port port, Byte value);

class TracingPortSpace final : public PortSpace {
  public:
    TracingPortSpace(PortSpace& inner, TraceFile& file) : inner_(inner), file_(file) {}
    Byte in(Port port) override;
    void out(Port port, Byte value) override;

  private:
    PortSpace& inner_;
    TraceFile& file_;
};

}  // namespace kvt
