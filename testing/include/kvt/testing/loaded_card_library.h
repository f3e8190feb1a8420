// SPDX-License-Identifier: Apache-2.0
// The built KVTDMX32 library, loaded by file name as a program that drives the card does.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "KVTDMX32.h"
#include "kvtcard/card_state.h"

namespace kvt::testing {

class LoadedCardLibrary {
  public:
    explicit LoadedCardLibrary(const char* path) : handle_(::dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
        if (handle_ == nullptr) throw std::runtime_error(std::string("dlopen: ") + ::dlerror());
        vbCardAdr = lookup<vbCardAdrProc>("vbCardAdr");
        vbWByte = lookup<vbWByteProc>("vbWByte");
        vbRByte = lookup<vbRByteProc>("vbRByte");
        vbDMXStart = lookup<vbDMXStartProc>("vbDMXStart");
        vbDMXStop = lookup<vbDMXStopProc>("vbDMXStop");
    }
    LoadedCardLibrary(const LoadedCardLibrary&) = delete;
    LoadedCardLibrary& operator=(const LoadedCardLibrary&) = delete;
    // Never unloaded: like the desk, a program keeps the library until it ends.
    ~LoadedCardLibrary() = default;

    void* handle() const { return handle_; }

    vbCardAdrProc vbCardAdr;
    vbWByteProc vbWByte;
    vbRByteProc vbRByte;
    vbDMXStartProc vbDMXStart;
    vbDMXStopProc vbDMXStop;

    // DMX channel 1..512 at its card address (slotAddress).
    void setChannel(std::int32_t base, int channel, int value) const {
        vbWByte(base, slotAddress(channel), value);
    }
    std::int32_t channel(std::int32_t base, int channel) const {
        return vbRByte(base, slotAddress(channel));
    }

  private:
    template <typename F>
    F lookup(const char* name) {
        void* symbol = ::dlsym(handle_, name);
        if (symbol == nullptr) throw std::runtime_error(std::string("no export ") + name);
        return reinterpret_cast<F>(symbol);
    }

    void* handle_;
};

}  // namespace kvt::testing
