// SPDX-License-Identifier: Apache-2.0
// Where kvtcard finds the modules it loads only when it needs them (kvtcard-olad.so,
// kvtcard-monitor.so): beside the program in a build tree, in the desk's program directory in an
// installed one (KVT_MODULES_FROM_BIN, relative to the program's directory).
#pragma once

#include <string>

#include "kvt/result.h"

namespace kvt {

std::string programModulePath(const std::string& fileName);

// The address of `symbol` in that module, which stays loaded for the life of the process (what
// it makes lives as long); a Failure with the loader's reason when either is missing.
Result<void*> programModuleEntry(const std::string& fileName, const char* symbol);

}  // namespace kvt
