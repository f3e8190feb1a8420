// SPDX-License-Identifier: Apache-2.0
// The card's shared memory on Windows: a named section per user, session and base, that only
// this user may open. Included by shared_card.h, whose CardMapping and openCardMemory it serves.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "kvt/result.h"
#include "kvt/unique_handle.h"
#include "kvtcard/card_state.h"
#include "kvtdmx32/port_space.h"

namespace kvt {

// This process's user as a SID string ("S-1-5-21-..."); "" when the token cannot be read.
std::string currentUserSid();

// The access rights a card's section is made with: owned by the user SID, and a protected
// access list that grants that SID alone everything ("O:<sid>D:P(A;;GA;;;<sid>)").
std::string cardSecurityDescriptor(const std::string& sid);

// Checks that an opened section is what this user's kvtcard made: owned by this user, with an
// access list that grants this user alone. Another user in the same session may have created
// the name first; such a section is never used. A Failure saying what is wrong with it.
Result<void> checkCardSection(void* section);

// A named event of the card's (its wake-up, its stop): made with the card's access rights, or,
// when the name is there already (a program still holds it), opened and checked as the section
// is.
Result<UniqueHandle> createCardEvent(const std::string& name, bool manualReset);
// Opens a card's named event with `access` (READ_CONTROL is added for the check), checked.
Result<UniqueHandle> openCardEvent(const std::string& name, unsigned long access);

// openCardMemory for a section name worked out before (cardObjectName), without words for a
// reason: the library's look-up, which allocates nothing once the name is made.
UniqueHandle openCardSection(const char* name);

// This process's creation time (FILETIME), with its id the name of this process alone.
std::uint64_t currentProcessCreationTime();

// The process that plugged a card in, opened by its id once and then asked without opening it
// again; a process that ended and one that took its id over both count as ended.
class OwnerProcess {
  public:
    // Whether the process named by the card's ownerPid and ownerCreationTime still runs. Opens
    // it again only when these change; a call costs one wait with no timeout otherwise.
    bool runs(const CardState& card);

  private:
    UniqueHandle process_;
    std::int32_t pid_ = 0;
    std::uint64_t creationTime_ = 0;
};

// cardIsLive, with the owner's process held open by the caller between calls.
bool cardIsLive(const CardState& card, std::int64_t nowNs, OwnerProcess& owner);

}  // namespace kvt
