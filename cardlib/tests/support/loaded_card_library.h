// The built KVTDMX32 library, loaded by file name as a program that drives the card does.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace kvt::testing {

class LoadedCardLibrary {
  public:
    explicit LoadedCardLibrary(const char* path) : handle_(::dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
        if (handle_ == nullptr) throw std::runtime_error(std::string("dlopen: ") + ::dlerror());
        vbCardAdr = lookup<Fn1>("vbCardAdr");
        vbWByte = lookup<Fn3>("vbWByte");
        vbRByte = lookup<Fn2>("vbRByte");
        vbDMXStart = lookup<Fn1>("vbDMXStart");
        vbDMXStop = lookup<Fn1>("vbDMXStop");
    }
    LoadedCardLibrary(const LoadedCardLibrary&) = delete;
    LoadedCardLibrary& operator=(const LoadedCardLibrary&) = delete;
    // Never unloaded: like the desk, a program keeps the library until it ends.
    ~LoadedCardLibrary() = default;

    void* handle() const { return handle_; }

    using Fn1 = std::int32_t (*)(std::int32_t);
    using Fn2 = std::int32_t (*)(std::int32_t, std::int32_t);
    using Fn3 = std::int32_t (*)(std::int32_t, std::int32_t, std::int32_t);
    Fn1 vbCardAdr;
    Fn3 vbWByte;
    Fn2 vbRByte;
    Fn1 vbDMXStart;
    Fn1 vbDMXStop;

    // DMX channel 1..512 lives at card address 1023 + channel.
    void setChannel(std::int32_t base, int channel, int value) const {
        vbWByte(base, 1023 + channel, value);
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
