// SPDX-License-Identifier: Apache-2.0
// What the plugs of both platforms say and write alike when they take a base: the owner's token
// and the refusal when a card is there.
#pragma once

#include <cstdint>
#include <string>

namespace kvt {

// A token no other owner of this base is likely to have had: random, mixed with the process id.
std::uint64_t freshOwnerToken(std::uint64_t processId);

// "a virtual card is already plugged in at <where> (<holder>)", without the parentheses when
// `holder` is empty: the one wording of a base that is taken, on both platforms.
std::string alreadyPluggedInText(const std::string& where, const std::string& holder);
// The same with "kvtcard, process <pid>" as the holder; without it when `ownerPid` is not a
// process id (not yet written by a kvtcard that just won).
std::string alreadyPluggedInText(const std::string& where, std::int32_t ownerPid);

}  // namespace kvt
