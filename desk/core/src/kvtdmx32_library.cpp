// SPDX-License-Identifier: Apache-2.0
// Kvtdmx32Library: run-time binding of the card library, loaded once and kept until the end.
#include "tolva6/kvtdmx32_library.h"

#include <cstdint>
#include <utility>

#include "KVTDMX32.h"
#include "tolva6/runtime_error.h"

#if defined(_WIN32)
#include <windows.h>

#include "tolva6/wide_text.h"
#else
#include <dlfcn.h>

#include <filesystem>
#include <system_error>
#endif

namespace tolva6 {

#if defined(_WIN32)
const char* const kCardLibraryFileName = "KVTDMX32.DLL";
#else
const char* const kCardLibraryFileName = "libKVTDMX32.so";
#endif

namespace {

// The function types come from the library's header. Every argument travels in a 32-bit slot;
// the library reads only its low 16 bits.
template <typename Fn>
Fn as(void* symbol) {
    return reinterpret_cast<Fn>(symbol);
}

}  // namespace

// The loaded library. It is never unloaded: once bound, the library stays loaded until the
// program ends, and what it keeps for the process stays valid.
class Kvtdmx32Library::Handle {
  public:
#if defined(_WIN32)
    // By name alone: Windows' usual search for a DLL looks in the program's folder first. No
    // system dialog for a DLL that cannot load: the desk reports that itself.
    Handle(const std::string&, const std::string& file) {
        DWORD previous = 0;
        const bool quiet = ::SetThreadErrorMode(SEM_FAILCRITICALERRORS, &previous) != 0;
        module_ = ::LoadLibraryW(wideText(file).c_str());
        if (quiet) ::SetThreadErrorMode(previous, nullptr);
    }
    bool loaded() const { return module_ != nullptr; }
    void* symbol(const char* name) const {
        return reinterpret_cast<void*>(::GetProcAddress(module_, name));
    }
    static std::string ownCopy(const std::string& directory, const std::string& file) {
        return directory + "\\" + file;
    }
    static bool exists(const std::string& path) {
        return ::GetFileAttributesW(wideText(path).c_str()) != INVALID_FILE_ATTRIBUTES;
    }

  private:
    HMODULE module_ = nullptr;
#else
    // The program's own directory first, as Windows searches it, so the build tree and an
    // installed copy work without any environment setting; then the system's usual search.
    Handle(const std::string& directory, const std::string& file)
        : handle_(::dlopen(ownCopy(directory, file).c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (handle_ == nullptr) handle_ = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    bool loaded() const { return handle_ != nullptr; }
    void* symbol(const char* name) const { return ::dlsym(handle_, name); }
    static std::string ownCopy(const std::string& directory, const std::string& file) {
        return directory + "/" + file;
    }
    static bool exists(const std::string& path) {
        std::error_code error;
        return std::filesystem::exists(path, error);
    }

  private:
    void* handle_;
#endif
  public:
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
};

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
