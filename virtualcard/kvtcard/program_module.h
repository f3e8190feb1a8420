// Where kvtcard finds the modules it loads only when it needs them (kvtcard-olad.so,
// kvtcard-monitor.so): beside the program in a build tree, in the desk's program directory in an
// installed one (KVT_MODULES_FROM_BIN, relative to the program's directory).
#pragma once

#include <string>

namespace kvt {

std::string programModulePath(const std::string& fileName);

}  // namespace kvt
