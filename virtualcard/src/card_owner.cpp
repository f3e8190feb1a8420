// SPDX-License-Identifier: Apache-2.0
// The owner's token and the refusal of a taken base (card_owner.h).
#include "card_owner.h"

#include <random>

namespace kvt {

std::uint64_t freshOwnerToken(std::uint64_t processId) {
    std::random_device random;
    return (std::uint64_t{random()} << 32) ^ random() ^ processId;
}

std::string alreadyPluggedInText(const std::string& where, const std::string& holder) {
    std::string text = "a virtual card is already plugged in at " + where;
    if (!holder.empty()) text += " (" + holder + ")";
    return text;
}

std::string alreadyPluggedInText(const std::string& where, std::int32_t ownerPid) {
    return alreadyPluggedInText(
        where, ownerPid > 0 ? "kvtcard, process " + std::to_string(ownerPid) : std::string());
}

}  // namespace kvt
