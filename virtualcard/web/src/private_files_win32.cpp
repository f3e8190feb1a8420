// SPDX-License-Identifier: Apache-2.0
// The page's files on Windows: in %LOCALAPPDATA%\kvtcard, which belongs to the user alone and
// whose access list every file there inherits.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "kvt/utf8_path.h"
#include "kvtcard/shared_card.h"
#include "kvtcard/web/web_access.h"
#include "private_files.h"

namespace kvt::web {
namespace {

// A folder of the user's from the environment (LOCALAPPDATA, APPDATA) with "kvtcard" in it.
std::optional<std::filesystem::path> userFolder(const wchar_t* variable) {
    if (const wchar_t* folder = ::_wgetenv(variable); folder != nullptr && *folder != L'\0')
        return std::filesystem::path(folder) / "kvtcard";
    return std::nullopt;
}

std::optional<std::filesystem::path> localAppData() { return userFolder(L"LOCALAPPDATA"); }

}  // namespace

Result<std::string> cardPrivateFilePath(Port base, std::string_view kind, bool) {
    const auto dir = localAppData();
    const auto bus = cardBusName();
    if (!bus) return fail(kBadBusMessage);
    if (!dir) return fail("LOCALAPPDATA is not set");
    std::error_code ec;
    std::filesystem::create_directories(*dir, ec);
    char name[96];
    std::snprintf(name, sizeof name, "%.*s-%s0x%03x", static_cast<int>(kind.size()), kind.data(),
                  bus->c_str(), static_cast<unsigned>(base));
    return utf8Text(*dir / name);
}

Result<std::filesystem::path> configFilePath(Port base) {
    char name[16];
    std::snprintf(name, sizeof name, "0x%03x.conf", static_cast<unsigned>(base));
    // Roaming, as a user's settings are on Windows; the card at logon reads its outputs there.
    const auto dir = userFolder(L"APPDATA");
    if (!dir) return fail("APPDATA is not set");
    return *dir / name;
}

Result<void> makePrivateFolder(const std::filesystem::path& folder) {
    // %APPDATA% belongs to the user alone, and so does what is made in it.
    std::error_code ec;
    if (!std::filesystem::create_directories(folder, ec) && ec)
        return fail("cannot make the folder " + utf8Text(folder) + ": " + ec.message());
    return {};
}

Result<bool> isPrivateFile(const std::string&) { return true; }

bool othersMayRead(const std::filesystem::path&) { return false; }

Result<void> writePrivateFile(const std::string& path, const std::string& text) {
    const std::string fresh = path + ".new";
    {
        std::ofstream out(utf8Path(fresh), std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) return fail("cannot write " + fresh);
    }
    if (!::MoveFileExW(utf8Path(fresh).c_str(), utf8Path(path).c_str(), MOVEFILE_REPLACE_EXISTING))
        return fail("cannot rename " + fresh + " (error " + std::to_string(::GetLastError()) + ")");
    return {};
}

std::uint32_t thisProcessId() { return static_cast<std::uint32_t>(::GetCurrentProcessId()); }

}  // namespace kvt::web
