// SPDX-License-Identifier: Apache-2.0
#include "program_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace kvt {
namespace {

// readlink adds no terminator, so the string is built from the returned length. If the link cannot
// be read, the current directory stands in.
std::string programDirectory() {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    const std::string exe(path, static_cast<std::size_t>(n));
    return exe.substr(0, exe.rfind('/'));
}

}  // namespace

// The second path is returned unchecked; if the module is missing there too, dlopen reports it.
std::string programModulePath(const std::string& fileName) {
    const std::string directory = programDirectory();
    const std::string beside = directory + "/" + fileName;
    if (::access(beside.c_str(), F_OK) == 0) return beside;
    return directory + "/" KVT_MODULES_FROM_BIN "/" + fileName;
}

Result<void*> programModuleEntry(const std::string& fileName, const char* symbol) {
    const std::string path = programModulePath(fileName);
    // RTLD_NOW makes unresolved functions fail here instead of at their first call. The handle is
    // never closed, which keeps the returned address valid.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* entry = handle != nullptr ? ::dlsym(handle, symbol) : nullptr;
    if (entry == nullptr) {
        const char* error = ::dlerror();
        return fail(error != nullptr ? error : path);
    }
    return entry;
}

}  // namespace kvt
