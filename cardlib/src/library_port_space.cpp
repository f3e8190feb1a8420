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
#include <string>

#include "hardware_ports.h"
#include "kvtdmx32/routing_port_space.h"
#include "kvtdmx32/tracing_port_space.h"
#include "kvtdmx32/virtual_card_socket.h"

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
            std::string error;
            hardware_ = openHardwarePorts(error);
            if (!hardware_) {
                std::fprintf(stderr,
                             "KVTDMX32: KVTDMX32_HARDWARE=1, but the I/O ports cannot be opened "
                             "(%s); using the empty bus\n",
                             error.c_str());
            }
        }
        sockets_ = openVirtualCardSockets();
        routing_.reset(new (std::nothrow) RoutingPortSpace(
            sockets_.get(), hardware_ ? *hardware_ : static_cast<PortSpace&>(emptyBus_)));
        if (!routing_) return;  // no memory: the empty bus, and ready() says so
        top_ = routing_.get();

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

    bool ready() const { return top_ != nullptr; }
    PortSpace& top() { return *top_; }

  private:
    EmptyBus emptyBus_;
    std::unique_ptr<PortSpace> hardware_;
    std::unique_ptr<CardSocket> sockets_;
    std::unique_ptr<RoutingPortSpace> routing_;
    std::unique_ptr<TraceFile> traceFile_;
    std::unique_ptr<TracingPortSpace> tracing_;
    PortSpace* top_ = nullptr;
};

}  // namespace

PortSpace& libraryPortSpace() {
    // Never destroyed: other libraries' destructors may still call us while the process ends.
    // Built at the first call that finds memory for it; until then every call meets the empty
    // bus. Nothing here may throw: an exception would end the host program.
    static std::atomic<LibraryPorts*> built{nullptr};
    static EmptyBus noMemory;
    if (LibraryPorts* ports = built.load(std::memory_order_acquire)) [[likely]] {
        return ports->top();
    }
    static std::mutex building;
    std::lock_guard hold(building);
    if (LibraryPorts* ports = built.load(std::memory_order_acquire)) return ports->top();
    auto* ports = new (std::nothrow) LibraryPorts;
    if (ports == nullptr) return noMemory;
    if (!ports->ready()) {
        delete ports;
        return noMemory;
    }
    built.store(ports, std::memory_order_release);
    return ports->top();
}

}  // namespace kvt
