// SPDX-License-Identifier: Apache-2.0
// What the outputs ask of Windows: the machine's host name and the user's state folder.
#include <windows.h>

#include <cstdlib>

#include "kvtcard/net/card_names.h"
#include "kvtcard/net/cid_store.h"

namespace kvt::net {

std::string localHostName() {
    // What gethostname gives, without Winsock and in UTF-8 rather than the ANSI code page.
    wchar_t wide[256] = {};
    DWORD size = 255;
    if (!::GetComputerNameExW(ComputerNameDnsHostname, wide, &size)) return {};
    char host[256 * 3] = {};
    if (::WideCharToMultiByte(CP_UTF8, 0, wide, -1, host, sizeof host, nullptr, nullptr) == 0)
        return {};
    return host;
}

Result<std::filesystem::path> defaultStateDirectory() {
    // Per user and machine, not roamed: a CID names this computer's source.
    if (const wchar_t* local = ::_wgetenv(L"LOCALAPPDATA"); local != nullptr && *local != L'\0')
        return std::filesystem::path(local) / "kvtcard";
    return fail("LOCALAPPDATA is not set");
}

}  // namespace kvt::net
