// SPDX-License-Identifier: Apache-2.0
// The real processor I/O ports, when the user has switched them on.
#pragma once

#include <memory>

#include "kvt/result.h"
#include "kvtdmx32/port_space.h"

namespace kvt {

// Opens access to the real ports; a Failure saying why they cannot be had.
Result<std::unique_ptr<PortSpace>> openHardwarePorts();

}  // namespace kvt
