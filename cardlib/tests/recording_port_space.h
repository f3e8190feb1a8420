// SPDX-License-Identifier: Apache-2.0
// A port space for tests: records every access and answers with the devices placed in it.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kvtdmx32/port_space.h"
#include "kvtdmx32/tracing_port_space.h"

namespace kvt::testing {

// Something occupying four ports from its base.
class Device {
  public:
    virtual ~Device() = default;
    virtual Byte in(Port offset) = 0;
    virtual void out(Port offset, Byte value) = 0;
};

// Answers like the card: address latch at +0/+1, memory at +2.
class EchoingCard final : public Device {
  public:
    Byte in(Port offset) override { return offset == 2 ? memory[address()] : 0xFF; }
    void out(Port offset, Byte value) override {
        if (offset == 0) low = value;
        if (offset == 1) high = value;
        if (offset == 2) memory[address()] = value;
    }
    std::size_t address() const { return static_cast<std::size_t>(high) << 8 | low; }

    std::array<Byte, 65536> memory{};
    Byte low = 0;
    Byte high = 0;
};

// Takes writes and always reads the same byte, as other ISA hardware at that port might.
class NonEchoingDevice final : public Device {
  public:
    explicit NonEchoingDevice(Byte reads) : reads_(reads) {}
    Byte in(Port) override { return reads_; }
    void out(Port, Byte) override {}

  private:
    Byte reads_;
};

class RecordingPortSpace final : public PortSpace {
  public:
    template <typename D, typename... Args>
    D& place(Port base, Args&&... args) {
        auto device = std::make_unique<D>(std::forward<Args>(args)...);
        D& ref = *device;
        devices_[base] = std::move(device);
        return ref;
    }

    Byte in(Port port) override {
        Device* d = deviceAt(port);
        const Byte value = d ? d->in(static_cast<Port>(port & 3)) : Byte{0xFF};
        trace.push_back(traceLine(true, port, value));
        return value;
    }
    void out(Port port, Byte value) override {
        if (Device* d = deviceAt(port)) d->out(static_cast<Port>(port & 3), value);
        trace.push_back(traceLine(false, port, value));
    }

    // Each entry as the library's trace file would show it, newline included.
    std::vector<std::string> trace;

  private:
    Device* deviceAt(Port port) {
        auto it = devices_.find(static_cast<Port>(port & ~Port{3}));
        return it == devices_.end() ? nullptr : it->second.get();
    }
    std::map<Port, std::unique_ptr<Device>> devices_;
};

}  // namespace kvt::testing
