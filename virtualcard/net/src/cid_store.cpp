// SPDX-License-Identifier: Apache-2.0
// CID files: one line of UUID text per card base, written through a temporary file and rename.
#include "kvtcard/net/cid_store.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <system_error>

#include "kvt/utf8_path.h"

namespace kvt::net {

// Gives each card base a CID that lasts between runs. loadOrCreateCid reads the file of the base
// and, if that is missing or does not parse, makes a random CID, stores it and returns it. cidText
// and parseCidText convert between the bytes and the text in the file and have to agree on the
// places of the dashes.
Cid makeRandomCid() {
    std::random_device random;
    // The distribution draws unsigned values because the standard does not allow 8-bit types here;
    // the cast below narrows them.
    std::uniform_int_distribution<unsigned> byte(0, 255);
    Cid cid;
    for (auto& b : cid) b = static_cast<std::uint8_t>(byte(random));
    // Only the upper bits are fixed: 0xAB becomes 0x4B here, and 0xFF in byte 8 becomes 0xBF.
    cid[6] = static_cast<std::uint8_t>((cid[6] & 0x0F) | 0x40);  // version 4
    cid[8] = static_cast<std::uint8_t>((cid[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return cid;
}

std::string cidText(const Cid& cid) {
    std::string text;
    char hex[3];
    for (std::size_t i = 0; i < cid.size(); ++i) {
        // Dashes before these bytes give groups of 8, 4, 4, 4 and 12 digits, so they land at text
        // positions 8, 13, 18 and 23.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        std::snprintf(hex, sizeof hex, "%02x", cid[i]);
        text += hex;
    }
    return text;
}

std::optional<Cid> parseCidText(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    if (first == std::string::npos) return std::nullopt;
    const std::string t = text.substr(first, last - first + 1);
    // 32 digits and 4 dashes. This length also keeps t[i] in range and b within 16 bytes.
    if (t.size() != 36) return std::nullopt;
    Cid cid{};
    std::size_t b = 0;
    for (std::size_t i = 0; i < t.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (t[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        unsigned value = 0;
        // Each group has an even number of digits, so a pair never runs into a dash. "3f" gives 3
        // * 16 + 15 = 63.
        for (int k = 0; k < 2; ++k, ++i) {
            const char c = t[i];
            unsigned digit;
            if (c >= '0' && c <= '9')
                digit = static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                digit = static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                digit = static_cast<unsigned>(c - 'A' + 10);
            else
                return std::nullopt;
            value = value * 16 + digit;
        }
        cid[b++] = static_cast<std::uint8_t>(value);
    }
    return cid;
}

Cid loadOrCreateCid(const std::filesystem::path& directory, std::uint16_t cardBase,
                    std::string& warning) {
    char name[16];
    std::snprintf(name, sizeof name, "cid-0x%x", cardBase);
    const auto file = directory / name;
    if (std::ifstream in(file); in) {
        std::string line;
        std::getline(in, line);
        if (auto cid = parseCidText(line)) return *cid;
    }
    const Cid cid = makeRandomCid();
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    const auto temporary = directory / (std::string(name) + ".new");
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << cidText(cid) << '\n';
        // Closing flushes the buffer, so a full disk may show in the stream state only after this.
        out.close();
        if (!out) error = std::make_error_code(std::errc::io_error);
    }
    // Only a completely written file takes the final name, so a failed write leaves an earlier
    // file as it was.
    if (!error) std::filesystem::rename(temporary, file, error);
    if (error) {
        // The CID is returned even when it could not be stored; the warning is set only in that
        // case.
        std::filesystem::remove(temporary, error);
        warning = "cannot keep the sACN CID in " + utf8Text(file) +
                  "; receivers will see a new source next time";
    }
    return cid;
}

}  // namespace kvt::net
