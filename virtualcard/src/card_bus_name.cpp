// SPDX-License-Identifier: Apache-2.0
// KVTCARD_BUS, the name of a bus of its own, as Linux's file names and Windows' object names
// both take it.
#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "kvtcard/shared_card.h"

namespace kvt {

const char* const kBadBusMessage =
    "KVTCARD_BUS may hold up to 64 letters, digits, '-' and '_' only";

std::optional<std::string> cardBusName() {
    const char* value = std::getenv("KVTCARD_BUS");
    if (value == nullptr || *value == '\0') return std::string{};
    // The bus name becomes part of a file or object name: letters, digits, '-' and '_' only.
    std::string bus = value;
    const bool tame =
        bus.size() <= 64 && std::all_of(bus.begin(), bus.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
        });
    if (!tame) return std::nullopt;
    bus += '-';
    return bus;
}

}  // namespace kvt
