// SPDX-License-Identifier: Apache-2.0
// Reads the library's environment once and wires the port space for the process.
#include "library_port_space.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>

#include "hardware_ports.h"
#include "kvtcard/virtual_card_socket.h"
#include "kvtdmx32/routing_port_space.h"
#include "kvtdmx32/tracing_port_space.h"

namespace kvt {
namespace {

bool hardwareSwitchedOn() {
    const char* value = std::getenv("KVTDMX32_HARDWARE");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

class LibraryPorts {
  public:
    LibraryPorts() {
        if (hardwareSwitchedOn()) {
            auto opened = openHardwarePorts();
            if (opened) {
                hardware_ = std::move(opened).value();
            } else {
                std::fprintf(stderr,
                             "KVTDMX32: KVTDMX32_HARDWARE=1, but the I/O ports cannot be opened "
                             "(%s); using the empty bus\n",
                             opened.error().c_str());
            }
        }
        routing_.emplace(&virtualCardSockets(),
                         hardware_ ? *hardware_ : static_cast<PortSpace&>(emptyBus_));
        top_ = &*routing_;

        const char* tracePath = std::getenv("KVTDMX32_TRACE");
        if (tracePath != nullptr && *tracePath != '\0') {
            traceFile_ = std::make_unique<TraceFile>(tracePath);
            if (traceFile_->isOpen()) {
                tracing_ = std::make_unique<TracingPortSpace>(*routing_, *traceFile_);
                top_ = tracing_.get();
            } else {
                std::fprintf(stderr,
                             "KVTDMX32: cannot open the port trace %s (%s); the calls run "
                             "without it\n",
                             tracePath, traceFile_->error().c_str());
            }
        }
    }

    PortSpace& top() { return *top_; }

  private:
    EmptyBus emptyBus_;
    std::unique_ptr<PortSpace> hardware_;
    std::optional<RoutingPortSpace> routing_;
    std::unique_ptr<TraceFile> traceFile_;
    std::unique_ptr<TracingPortSpace> tracing_;
    PortSpace* top_ = nullptr;
};

}  // namespace

PortSpace& libraryPortSpace() {
    // Never destroyed: other libraries' destructors may still call us while the process ends.
    // Made in place, not on the heap: a program's first call may meet a malloc that fails, and
    // nothing here may throw (even a nothrow new throws inside, and an exception thrown on a
    // thread of a C program that loaded us needs memory of its own, or ends the program).
    alignas(LibraryPorts) static unsigned char storage[sizeof(LibraryPorts)];
    static LibraryPorts* const ports = new (storage) LibraryPorts;
    return ports->top();
}

}  // namespace kvt
