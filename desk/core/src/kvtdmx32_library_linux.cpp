// SPDX-License-Identifier: Apache-2.0
// Loading libKVTDMX32.so with dlopen.
#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#include "library_handle.h"

namespace tolva6 {

// Opens the card library with dlopen and looks its functions up by name; a failed load leaves the
// module null, which loaded() reports.
const char* const kCardLibraryFileName = "libKVTDMX32.so";

// The program's own directory first, then the system's usual search.
Kvtdmx32Library::Handle::Handle(const std::string& directory, const std::string& file)
    : module_(::dlopen(ownCopy(directory, file).c_str(), RTLD_NOW | RTLD_LOCAL)) {
    // A name without a slash makes dlopen search the system's library paths; the first attempt
    // names one exact file.
    if (module_ == nullptr) module_ = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* Kvtdmx32Library::Handle::symbol(const char* name) const { return ::dlsym(module_, name); }

std::string Kvtdmx32Library::Handle::ownCopy(const std::string& directory,
                                             const std::string& file) {
    return directory + "/" + file;
}

bool Kvtdmx32Library::Handle::exists(const std::string& path) {
    std::error_code error;
    // With the error code, a failed lookup gives false instead of throwing.
    return std::filesystem::exists(path, error);
}

}  // namespace tolva6
