// SPDX-License-Identifier: Apache-2.0
// What the outputs ask of Linux: the machine's host name and the user's state folder.
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "kvtcard/net/card_names.h"
#include "kvtcard/net/cid_store.h"

namespace kvt::net {

std::string localHostName() {
#ifdef HOST_NAME_MAX
    char host[HOST_NAME_MAX + 1] = {};
#else
    char host[256] = {};
#endif
    if (::gethostname(host, sizeof host - 1) != 0) return {};
    return host;
}

Result<std::filesystem::path> defaultStateDirectory() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state == '/')
        return std::filesystem::path(state) / "kvtcard";
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return std::filesystem::path(home) / ".local" / "state" / "kvtcard";
    return fail("neither XDG_STATE_HOME nor HOME is set");
}

}  // namespace kvt::net
