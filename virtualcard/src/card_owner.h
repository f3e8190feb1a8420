// SPDX-License-Identifier: Apache-2.0
// What the plugs of both platforms say and write alike when they take a base: the owner's token
// and the refusal when a card is there.
#pragma once

#include <cstdint>
#include <string>

namespace kvt {

// A token no other owner of this base is likely to have had: random, mixed with the process id.
std::uint64_t freshOwnerToken(std::uint64_t processId);

// "a virtual card is already plugged in at <where> (kvtcard, process <pid>)"; without the
// process when `ownerPid` is not a process id (not yet written by a kvtcard that just won).
std::string alreadyPluggedInText(const std::string& where, std::int32_t ownerPid);

}  // namespace kvt
