// SPDX-License-Identifier: Apache-2.0
// Kvtdmx32Library: run-time binding of the card library, loaded once and kept until the end.
#include "tolva6/kvtdmx32_library.h"

#include <cstdint>
#include <utility>

#include "KVTDMX32.h"
#include "library_handle.h"
#include "tolva6/runtime_error.h"

namespace tolva6 {
namespace {

// The function types come from the library's header. Every argument travels in a 32-bit slot;
// the library reads only its low 16 bits.
template <typename Fn>
Fn as(void* symbol) {
    return reinterpret_cast<Fn>(symbol);
}

}  // namespace

Kvtdmx32Library::Kvtdmx32Library(std::string programDirectory, std::string fileName)
    : programDirectory_(std::move(programDirectory)), fileName_(std::move(fileName)) {}

Kvtdmx32Library::~Kvtdmx32Library() = default;

void* Kvtdmx32Library::function(void*& slot, const char* name) {
    if (slot != nullptr) return slot;
    if (!handle_) {
        auto library = std::make_unique<Handle>(programDirectory_, fileName_);
        if (!library->loaded()) {
            // A file that is there but does not load is another fault than a missing one.
            const std::string ownCopy = Handle::ownCopy(programDirectory_, fileName_);
            if (Handle::exists(ownCopy)) throw RuntimeError::libraryLoad(ownCopy);
            throw RuntimeError::fileNotFound(fileName_);
        }
        handle_ = std::move(library);
    }
    slot = handle_->symbol(name);
    if (slot == nullptr) throw RuntimeError::entryPointNotFound(name, fileName_);
    return slot;
}

std::int32_t Kvtdmx32Library::vbCardAdr(std::int16_t unused) {
    return as<vbCardAdrProc>(function(cardAdr_, "vbCardAdr"))(unused);
}

std::int32_t Kvtdmx32Library::vbWByte(std::int16_t base, std::int16_t address, std::int16_t value) {
    return as<vbWByteProc>(function(wByte_, "vbWByte"))(base, address, value);
}

std::int32_t Kvtdmx32Library::vbRByte(std::int16_t base, std::int16_t address) {
    return as<vbRByteProc>(function(rByte_, "vbRByte"))(base, address);
}

std::int32_t Kvtdmx32Library::vbDMXStart(std::int16_t base) {
    return as<vbDMXStartProc>(function(dmxStart_, "vbDMXStart"))(base);
}

std::int32_t Kvtdmx32Library::vbDMXStop(std::int16_t base) {
    return as<vbDMXStopProc>(function(dmxStop_, "vbDMXStop"))(base);
}

}  // namespace tolva6
