// SPDX-License-Identifier: Apache-2.0
// KVTCARD_BUS, the name of a bus of its own, as Linux's file names and Windows' object names
// both take it.
#include <cctype>
#include <cstdlib>

#include "kvtcard/shared_card.h"

namespace kvt {

const char* const kBadBusMessage =
    "KVTCARD_BUS may hold up to 64 letters, digits, '-' and '_' only";

bool isTameBusName(const char* bus) {
    // The bus name becomes part of a file or object name: letters, digits, '-' and '_' only.
    std::size_t n = 0;
    for (; bus[n] != '\0'; ++n) {
        const char c = bus[n];
        if (n >= 64 || !(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'))
            return false;
    }
    return true;
}

std::optional<std::string> cardBusName() {
    const char* value = std::getenv("KVTCARD_BUS");
    if (value == nullptr || *value == '\0') return std::string{};
    if (!isTameBusName(value)) return std::nullopt;
    return std::string(value) + '-';
}

}  // namespace kvt
