// SPDX-License-Identifier: Apache-2.0
// Loading KVTDMX32.DLL with LoadLibraryW.
#include <windows.h>

#include "library_handle.h"
#include "tolva6/wide_text.h"

namespace tolva6 {

const char* const kCardLibraryFileName = "KVTDMX32.DLL";

// By name alone: Windows' usual search for a DLL looks in the program's folder first. No system
// dialog for a DLL that cannot load: the desk reports that itself.
Kvtdmx32Library::Handle::Handle(const std::string&, const std::string& file) {
    DWORD previous = 0;
    const bool quiet = ::SetThreadErrorMode(SEM_FAILCRITICALERRORS, &previous) != 0;
    module_ = ::LoadLibraryW(wideText(file).c_str());
    if (quiet) ::SetThreadErrorMode(previous, nullptr);
}

void* Kvtdmx32Library::Handle::symbol(const char* name) const {
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(module_), name));
}

std::string Kvtdmx32Library::Handle::ownCopy(const std::string& directory,
                                             const std::string& file) {
    return directory + "\\" + file;
}

bool Kvtdmx32Library::Handle::exists(const std::string& path) {
    return ::GetFileAttributesW(wideText(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace tolva6
