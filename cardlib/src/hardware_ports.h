// SPDX-License-Identifier: Apache-2.0
// The real processor I/O ports, when the user has switched them on.
#pragma once

#include <memory>
#include <string>

#include "kvtdmx32/port_space.h"

namespace kvt {

// Opens access to the real ports. On failure returns nullptr and sets error to the reason.
std::unique_ptr<PortSpace> openHardwarePorts(std::string& error);

}  // namespace kvt
