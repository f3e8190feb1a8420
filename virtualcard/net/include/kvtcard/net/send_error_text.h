// SPDX-License-Identifier: Apache-2.0
// The German text for a failed send, as the monitor and the log show it.
#pragma once

#include <string>
#include <system_error>

#include "kvtcard/net/udp_sender.h"

namespace kvt::net {

std::string sendErrorText(const Ipv4Endpoint& to, std::error_code error);

}  // namespace kvt::net
