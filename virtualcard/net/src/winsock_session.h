// SPDX-License-Identifier: Apache-2.0
// Winsock, started once per process before the first socket, look-up or host name.
#pragma once

#include <system_error>

namespace kvt::net {

// Starts Winsock on the first call; later calls only report how that went.
void ensureWinsock();

// A Winsock error as the error the POSIX sender reports for the same cause, so that the outputs
// name it alike on both systems; the Windows code itself when there is no such POSIX error.
std::error_code winsockError(int code);

}  // namespace kvt::net
