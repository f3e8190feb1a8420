// SPDX-License-Identifier: Apache-2.0
// The port space behind the library's exported functions, put together once per process.
#pragma once

#include "kvtdmx32/port_space.h"

namespace kvt {

// Virtual cards first, then real ports if KVTDMX32_HARDWARE=1, else the empty bus; traced to
// KVTDMX32_TRACE if set. Built at the first call; lives until the process ends.
PortSpace& libraryPortSpace();

}  // namespace kvt
