// SPDX-License-Identifier: Apache-2.0
// The real card library: libKVTDMX32.so loaded by file name, each function bound at its first call.
#pragma once

#include <memory>
#include <string>

#include "tolva6/card_library.h"

namespace tolva6 {

// "libKVTDMX32.so", or "KVTDMX32.DLL" on Windows.
extern const char* const kCardLibraryFileName;

class Kvtdmx32Library final : public CardLibrary {
  public:
    // The program's own directory is searched first, then the platform's usual search.
    explicit Kvtdmx32Library(std::string programDirectory,
                             std::string fileName = kCardLibraryFileName);
    ~Kvtdmx32Library() override;
    Kvtdmx32Library(const Kvtdmx32Library&) = delete;
    Kvtdmx32Library& operator=(const Kvtdmx32Library&) = delete;

    std::int32_t vbCardAdr(std::int16_t unused) override;
    std::int32_t vbWByte(std::int16_t base, std::int16_t address, std::int16_t value) override;
    std::int32_t vbRByte(std::int16_t base, std::int16_t address) override;
    std::int32_t vbDMXStart(std::int16_t base) override;
    std::int32_t vbDMXStop(std::int16_t base) override;

  private:
    void* function(void*& slot, const char* name);

    class Handle;
    std::string programDirectory_;
    std::string fileName_;
    std::unique_ptr<Handle> handle_;
    void* cardAdr_ = nullptr;
    void* wByte_ = nullptr;
    void* rByte_ = nullptr;
    void* dmxStart_ = nullptr;
    void* dmxStop_ = nullptr;
};

}  // namespace tolva6
