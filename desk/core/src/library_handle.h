// SPDX-License-Identifier: Apache-2.0
// The card library as the system loads it: one contract, kvtdmx32_library_linux.cpp (dlopen)
// and kvtdmx32_library_win32.cpp (LoadLibraryW) implement it.
#pragma once

#include <string>

#include "tolva6/kvtdmx32_library.h"

namespace tolva6 {

// The loaded library. It is never unloaded: once bound, the library stays loaded until the
// program ends, and what it keeps for the process stays valid.
class Kvtdmx32Library::Handle {
  public:
    // Loads `file`: the copy in the program's own directory first, as Windows searches it, so
    // the build tree and an installed copy work without any environment setting.
    Handle(const std::string& directory, const std::string& file);
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    bool loaded() const { return module_ != nullptr; }
    void* symbol(const char* name) const;
    // The path of the program's own copy, and whether a file is there.
    static std::string ownCopy(const std::string& directory, const std::string& file);
    static bool exists(const std::string& path);

  private:
    void* module_ = nullptr;  // what dlopen gave, or the HMODULE
};

}  // namespace tolva6
