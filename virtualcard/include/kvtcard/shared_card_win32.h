// SPDX-License-Identifier: Apache-2.0
// The card's shared memory on Windows: a named section per user, session and base, that only
// this user may open. Included by shared_card.h; the rest of the card sees the same CardMapping.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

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
// the name first; such a section is never used. Returns "" when it is fine.
std::string checkCardSection(void* section);

// Opens the card's section at base for reading and writing, checked. On failure an empty
// handle and the reason; `missing` tells whether the reason is simply that there is no card.
UniqueHandle openCardSection(Port base, std::string& error, bool* missing = nullptr);
// The same for a section name worked out before (cardObjectName), without words for a reason:
// the library's look-up, which allocates nothing once the name is made.
UniqueHandle openCardSection(const char* name);

// A card's shared memory mapped into this process, unmapped on destruction.
class CardMapping {
  public:
    // Maps the card's section at base. nullptr and the reason when there is none or it is unfit.
    static std::unique_ptr<CardMapping> open(Port base, std::string& error,
                                             bool* missing = nullptr);
    // Maps an opened (and checked) section, whose size must be the card's, and keeps it open:
    // the name lasts as long as a handle to the section does.
    static std::unique_ptr<CardMapping> map(UniqueHandle section, std::string& error);
    ~CardMapping();
    CardMapping(const CardMapping&) = delete;
    CardMapping& operator=(const CardMapping&) = delete;

    CardState& state() { return *state_; }

  private:
    CardMapping(UniqueHandle section, CardState* state)
        : section_(std::move(section)), state_(state) {}
    UniqueHandle section_;
    CardState* state_;
};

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
