// SPDX-License-Identifier: Apache-2.0
// Finding a plugged-in card's shared memory: where its name lies, who may open it, when it counts
// as alive.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "kvtcard/card_state.h"
#include "kvtcard/monotonic_clock.h"
#include "kvtdmx32/port_space.h"

namespace kvt {

// The owner beats this often. A card whose beat is older than kHeartbeatStaleNs counts as
// unplugged, for programs already attached, for new ones and for `kvtcard status` alike: long
// enough that a loaded machine's stall of the owner does not pull the card from under a desk.
// Five beats fit in that time; a faster beat would only wake an idle card more often (a dead
// owner is seen at once by its lock, not by its beat).
inline constexpr std::int64_t kHeartbeatPeriodNs = 200'000'000;
inline constexpr std::int64_t kHeartbeatStaleNs = 1'000'000'000;
// What a kvtcard that takes over a stalled card writes into the old card's beat, so the stalled
// owner knows, when it runs again, that the card is no longer its own.
inline constexpr std::int64_t kTakenOverBeat = -1;
// A beat is written with the precise clock and may be read against the coarse one, which lags
// by a few milliseconds; a beat that far ahead of the reader's clock is still a real one.
inline constexpr std::int64_t kBeatClockSlackNs = 100'000'000;

// Whether an owner whose last beat is `beat` still counts as beating at `nowNs`: a beat in
// (0, nowNs + kBeatClockSlackNs] that is less than kHeartbeatStaleNs old. Any value is safe
// here, also junk written into the header by another process: zero (unplugged), a negative
// value (kTakenOverBeat) and a beat from the future are never fresh. The rule of both platforms.
bool beatIsFresh(std::int64_t beat, std::int64_t nowNs);

// Whether the card is plugged in at `nowNs`: its magic is in place, its beat is fresh and its
// owner still holds it (Linux: the owner lock; Windows: the owner's process runs).
bool cardIsLive(const CardState& card, std::int64_t nowNs);
extern const char* const kBadBusMessage;

// The card names' prefix for KVTCARD_BUS=name: "name-", or "" when it is unset or empty;
// nullopt when it is not a tame name (then kBadBusMessage says why).
std::optional<std::string> cardBusName();

#ifdef _WIN32
// "Local\kvtcard-<SID>-0x100": one section per user, session and base (shared_card_win32.h).
// With KVTCARD_BUS=name set, "Local\kvtcard-<SID>-name-0x100": a bus of its own, whose cards
// only processes with the same setting see. "" when KVTCARD_BUS is not a tame name (then
// kBadBusMessage says why).
std::string cardObjectName(Port base);
#else
// The user's private directory of card names: $XDG_RUNTIME_DIR/kvtcard, else
// /run/user/<uid>/kvtcard when the system made that directory, else /dev/shm/kvtcard-<uid>.
// Checked to be a directory (no symbolic link) of this user's with mode 0700; made so when
// `create` and it is missing. "" and the reason when unusable; `missing` tells whether it simply
// does not exist yet (so no card is plugged in).
std::string cardDirectory(bool create, std::string& error, bool* missing = nullptr);

// The name of the card at base inside the directory: "0x100", or "<bus>-0x100" with
// KVTCARD_BUS=bus set: a bus of its own, whose cards only processes with the same setting see.
// "" when KVTCARD_BUS is not a tame name (then kBadBusMessage says why).
std::string cardFileName(Port base);

// The full path of the card's name: cardDirectory()/cardFileName(base). "" and the reason when
// either is unusable.
std::string cardNamePath(Port base, bool createDirectory, std::string& error,
                         bool* missing = nullptr);

// What the kernel calls a card's memory object (its memfd name): one per user, bus and base.
std::string cardMemoryName(Port base);
#endif

}  // namespace kvt

#ifdef _WIN32
// A named section instead of a memfd: its handles, checks and mapping.
#include "kvtcard/shared_card_win32.h"
#else
#include "kvt/unique_fd.h"

namespace kvt {

// Checks that an opened card object is what this user's kvtcard made for this base: a sealed
// memory object (its size can never change under a mapping) of this user's, mode exactly 0600,
// of the card's size and name. Returns "" when it is fine.
std::string checkCardObject(int fd, Port base);

// Opens the card at base for reading and writing, through its name, checked. On failure an empty
// fd and the reason; `missing` tells whether the reason is simply that no live object is named
// (no name, or the name of a process that has ended).
UniqueFd openCardObject(Port base, std::string& error, bool* missing = nullptr);

// A card's shared memory mapped into this process, unmapped on destruction.
class CardMapping {
  public:
    // Maps the card at base. nullptr and the reason when there is none or it is unfit.
    static std::unique_ptr<CardMapping> open(Port base, std::string& error,
                                             bool* missing = nullptr);
    // Maps an opened (and checked) card object.
    static std::unique_ptr<CardMapping> map(int fd, std::string& error);
    ~CardMapping();
    CardMapping(const CardMapping&) = delete;
    CardMapping& operator=(const CardMapping&) = delete;

    CardState& state() { return *state_; }

  private:
    explicit CardMapping(CardState* state) : state_(state) {}
    CardState* state_;
};

}  // namespace kvt
#endif
