// SPDX-License-Identifier: Apache-2.0
// The page's port, address, token file and password, written once for both platforms; where the
// files lie and how they are made private is the platform's (private_files.h).
#include "kvtcard/web/web_access.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#include "kvt/parse_number.h"
#include "kvt/utf8_path.h"
#include "private_files.h"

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
    return cardPrivateFilePath(base, "web", createDirectory);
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

Result<std::string> cardConfigPath(Port base) {
    const auto path = configFilePath(base);
    if (!path) return path.failure();
    return utf8Text(*path);
}

Result<void> writeCardConfig(const std::string& path, const std::string& text) {
    const std::filesystem::path folder = utf8Path(path).parent_path();
    std::error_code ec;
    std::filesystem::create_directories(folder.parent_path(), ec);
    if (auto made = makePrivateFolder(folder); !made) return made;
    return writePrivateFile(path, text);
}

Result<PageTicket> readTicket(const std::string& path) {
    // Only a file of this user's that nobody else may read holds this user's token.
    const auto isPrivate = isPrivateFile(path);
    if (!isPrivate) return fail("the card has no page (" + isPrivate.error() + ")");
    if (!*isPrivate) return fail(path + " is not a private file of yours");
    std::ifstream in(utf8Path(path), std::ios::binary);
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
    if (ticket && ticket->token == token) std::filesystem::remove(utf8Path(path), ec);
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
    const auto path = configFilePath(base);
    if (!path) return std::optional<std::string>();
    std::error_code ec;
    if (!std::filesystem::exists(*path, ec)) return std::optional<std::string>();
    if (othersMayRead(*path)) {
        return fail(utf8Text(*path) +
                    " may be read by others (chmod 600 it): its password is not used");
    }
    std::ifstream in(*path, std::ios::binary);
    if (!in) return fail("cannot read " + utf8Text(*path));
    std::stringstream text;
    text << in.rdbuf();
    return passwordFromConfig(text.str());
}

}  // namespace kvt::web
