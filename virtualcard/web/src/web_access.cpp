// SPDX-License-Identifier: Apache-2.0
// The page's port, address, token file and password, written once for both platforms; only
// where the files lie and how they are made private differ.
#include "kvtcard/web/web_access.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#include "kvt/parse_number.h"
#include "kvtcard/shared_card.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kvt/unique_fd.h"
#endif

namespace kvt::web {
namespace {

std::optional<int> dottedByte(std::string_view part) {
    if (part.empty() || part.size() > 3) return std::nullopt;
    int value = 0;
    for (char c : part) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > 255 || (part.size() > 1 && part[0] == '0')) return std::nullopt;
    return value;
}

bool isDottedAddress(std::string_view text, int* firstByte = nullptr) {
    int parts = 0;
    while (true) {
        const auto dot = text.find('.');
        const auto part = dottedByte(text.substr(0, dot));
        if (!part) return false;
        if (parts == 0 && firstByte != nullptr) *firstByte = *part;
        ++parts;
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    return parts == 4;
}

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

#ifdef _WIN32
// A folder of the user's from the environment (LOCALAPPDATA, APPDATA) with "kvtcard" in it.
std::optional<std::filesystem::path> userFolder(const wchar_t* variable) {
    if (const wchar_t* folder = ::_wgetenv(variable); folder != nullptr && *folder != L'\0')
        return std::filesystem::path(folder) / "kvtcard";
    return std::nullopt;
}

std::optional<std::filesystem::path> localAppData() { return userFolder(L"LOCALAPPDATA"); }
#endif

std::optional<std::filesystem::path> configFile(Port base) {
    char name[16];
    std::snprintf(name, sizeof name, "0x%03x.conf", static_cast<unsigned>(base));
#ifdef _WIN32
    // Roaming, as a user's settings are on Windows; the card at logon reads its outputs there.
    const auto dir = userFolder(L"APPDATA");
    if (!dir) return std::nullopt;
    return *dir / name;
#else
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/')
        return std::filesystem::path(config) / "kvtcard" / name;
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return std::filesystem::path(home) / ".config" / "kvtcard" / name;
    return std::nullopt;
#endif
}

}  // namespace

Result<WebListen> parseWebListen(std::string_view text) {
    WebListen listen;
    if (text == "off") {
        listen.off = true;
        return listen;
    }
    const auto colon = text.rfind(':');
    const auto port = colon == std::string_view::npos
                          ? std::nullopt
                          : parseNumber(text.substr(colon + 1), 1, 65535);
    std::string address =
        colon == std::string_view::npos ? std::string() : std::string(text.substr(0, colon));
    if (address == "localhost") address = "127.0.0.1";
    if (!port || !isDottedAddress(address))
        return fail(
            "--web wants \"off\" or ADDRESS:PORT (such as 127.0.0.1:8256 or 0.0.0.0:8256), "
            "not \"" +
            std::string(text) + "\"");
    listen.address = address;
    listen.port = static_cast<std::uint16_t>(*port);
    return listen;
}

bool isLoopbackAddress(std::string_view address) {
    int first = -1;
    return isDottedAddress(address, &first) && first == 127;
}

std::string makeToken() {
    std::random_device random;
    std::uniform_int_distribution<unsigned> byte(0, 255);
    std::string token;
    char hex[3];
    for (int i = 0; i < 32; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", byte(random));
        token += hex;
    }
    return token;
}

Result<std::string> ticketPath(Port base, bool createDirectory) {
#ifdef _WIN32
    (void)createDirectory;
    const auto dir = localAppData();
    const auto bus = cardBusName();
    if (!bus) return fail(kBadBusMessage);
    if (!dir) return fail("LOCALAPPDATA is not set");
    std::error_code ec;
    std::filesystem::create_directories(*dir, ec);
    char name[96];
    std::snprintf(name, sizeof name, "web-%s0x%03x", bus->c_str(), static_cast<unsigned>(base));
    return (*dir / name).string();
#else
    const auto name = cardNamePath(base, createDirectory);
    if (!name) return name.failure();
    return *name + ".web";
#endif
}

Result<void> writeTicket(const std::string& path, const PageTicket& ticket) {
    std::string text = ticket.url + "\n" + ticket.token + "\n" + std::to_string(ticket.pid) + "\n";
    if (!ticket.networkUrl.empty()) text += ticket.networkUrl + "\n";
    return writePrivateFile(path, text);
}

Result<void> writeLeadFile(const std::string& path, const std::string& url) {
    return writePrivateFile(path,
                            "<!DOCTYPE html>\n<meta charset=\"utf-8\">\n"
                            "<meta name=\"referrer\" content=\"no-referrer\">\n"
                            "<meta http-equiv=\"refresh\" content=\"0;url=" +
                                url + "\">\n<title>kvtcard</title>\n<a href=\"" + url +
                                "\">Virtuelle DMX-Karte</a>\n");
}

Result<void> writePrivateFile(const std::string& path, const std::string& text) {
    const std::string fresh = path + ".new";
#ifdef _WIN32
    // %LOCALAPPDATA% belongs to the user alone; the file inherits its access list.
    {
        std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) return fail("cannot write " + fresh);
    }
    if (!::MoveFileExA(fresh.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING))
        return fail("cannot rename " + fresh + " (error " + std::to_string(::GetLastError()) + ")");
    return {};
#else
    // The file holds the card's secret: it goes only into a folder of this user's alone, held
    // open from the look until the rename, so a folder put in its place meanwhile gets nothing.
    const std::filesystem::path where(path);
    const std::string folder = where.parent_path().string();
    const std::string name = where.filename().string();
    const std::string freshName = name + ".new";
    UniqueFd dir(::open(folder.empty() ? "." : folder.c_str(),
                        O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    struct stat st {};
    if (!dir || ::fstat(dir.get(), &st) != 0)
        return fail("cannot open " + folder + ": " + std::strerror(errno));
    if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        return fail("cannot write " + path + ": its folder is not this user's alone");
    ::unlinkat(dir.get(), freshName.c_str(), 0);
    UniqueFd fd(::openat(dir.get(), freshName.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) return fail("cannot make " + fresh + ": " + std::strerror(errno));
    const bool written =
        ::write(fd.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (!written || ::renameat(dir.get(), freshName.c_str(), dir.get(), name.c_str()) != 0) {
        auto failure = fail("cannot write " + path + ": " + std::strerror(errno));
        ::unlinkat(dir.get(), freshName.c_str(), 0);
        return failure;
    }
    return {};
#endif
}

std::optional<std::string> cardConfigPath(Port base) {
    const auto path = configFile(base);
    if (!path) return std::nullopt;
    return path->string();
}

Result<void> writeCardConfig(const std::string& path, const std::string& text) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code ec;
    std::filesystem::create_directories(folder.parent_path(), ec);
#ifdef _WIN32
    // %APPDATA% belongs to the user alone, and so does what is made in it.
    if (!std::filesystem::create_directories(folder, ec) && ec)
        return fail("cannot make the folder " + folder.string() + ": " + ec.message());
#else
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return fail("cannot make the folder " + folder.string() + ": " + std::strerror(errno));
    // A folder made with mkdir's usual 0755 is the user's all the same: made private, not
    // refused. Another's, or a link, is refused by writePrivateFile.
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    struct stat st {};
    if (dir && ::fstat(dir.get(), &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
        ::fchmod(dir.get(), 0700);
#endif
    return writePrivateFile(path, text);
}

Result<PageTicket> readTicket(const std::string& path) {
#ifndef _WIN32
    // Only a file of this user's that nobody else may read holds this user's token.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return fail("the card has no page (" + path + ": " + std::strerror(errno) + ")");
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        return fail(path + " is not a private file of yours");
#endif
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("the card has no page (no " + path + ")");
    PageTicket ticket;
    std::string pid;
    if (!std::getline(in, ticket.url) || !std::getline(in, ticket.token) ||
        !std::getline(in, pid) || !ticket.url.starts_with("http://") || ticket.token.size() != 64) {
        return fail(path + " is not a page ticket of kvtcard's");
    }
    const auto number = parseNumber(pid, 1, 0xFFFFFFFF);
    if (!number) return fail(path + " is not a page ticket of kvtcard's");
    ticket.pid = static_cast<std::uint32_t>(*number);
    if (std::getline(in, ticket.networkUrl) && !ticket.networkUrl.starts_with("http://"))
        return fail(path + " is not a page ticket of kvtcard's");
    return ticket;
}

void removeTicket(const std::string& path, const std::string& token) {
    const auto ticket = readTicket(path);
    std::error_code ec;
    if (ticket && ticket->token == token) std::filesystem::remove(path, ec);
}

std::optional<std::string> passwordFromConfig(std::string_view text) {
    std::optional<std::string> password;
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        const std::string t = trimmed(line);
        constexpr std::string_view key = "KVTCARD_WEB_PASSWORD=";
        if (!t.starts_with(key)) continue;
        std::string value = trimmed(std::string_view(t).substr(key.size()));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        password = value;  // the last line counts, as for systemd
    }
    if (password && password->empty()) return std::nullopt;
    return password;
}

Result<std::optional<std::string>> configuredPassword(Port base) {
    const auto path = configFile(base);
    if (!path) return std::optional<std::string>();
    std::error_code ec;
    if (!std::filesystem::exists(*path, ec)) return std::optional<std::string>();
#ifndef _WIN32
    struct stat st {};
    if (::stat(path->c_str(), &st) == 0 && (st.st_mode & 077) != 0) {
        return fail(path->string() +
                    " may be read by others (chmod 600 it): its password is not used");
    }
#endif
    std::ifstream in(*path, std::ios::binary);
    if (!in) return fail("cannot read " + path->string());
    std::stringstream text;
    text << in.rdbuf();
    return passwordFromConfig(text.str());
}

}  // namespace kvt::web
