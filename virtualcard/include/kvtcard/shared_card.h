// SPDX-License-Identifier: Apache-2.0
// Finding a plugged-in card's shared memory: where its name lies, who may open it, when it counts
// as alive.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "kvt/result.h"
#include "kvtcard/card_state.h"
#include "kvtcard/monotonic_clock.h"
#include "kvtdmx32/port_space.h"

#ifdef _WIN32
#include "kvt/unique_handle.h"
#else
#include "kvt/unique_fd.h"
#endif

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
// owner still holds it (Linux: the owner word is unmarked; Windows: the owner's process runs).
bool cardIsLive(const CardState& card, std::int64_t nowNs);
extern const char* const kBadBusMessage;

// The card names' prefix for KVTCARD_BUS=name: "name-", or "" when it is unset or empty;
// nullopt when it is not a tame name (then kBadBusMessage says why).
std::optional<std::string> cardBusName();
// Whether a KVTCARD_BUS value is a tame name; allocates nothing.
bool isTameBusName(const char* bus);

// The operating system's object that holds a card's memory: a sealed memfd on Linux, a named
// section on Windows.
#ifdef _WIN32
using CardMemory = UniqueHandle;
#else
using CardMemory = UniqueFd;
#endif

// What stands in the way of every base at once, to be told before any one base is looked at: a
// KVTCARD_BUS that is no tame name; on Linux also a card directory that is unusable. A directory
// that does not exist yet is fine (no card was ever plugged in).
Result<void> checkCardNamespace();

// The card object named at base, opened for reading and writing and checked to be what this
// user's kvtcard made for this base. An empty CardMemory when no card is named there (no name,
// or the name of an owner that has ended); a Failure saying what is wrong with what is there.
// Whether the card is alive is cardIsLive's question.
Result<CardMemory> openCardMemory(Port base);

// A card's shared memory mapped into this process, unmapped on destruction. The mapping keeps
// the object it maps: on Windows a section's name lasts as long as a handle to it does.
class CardMapping {
  public:
    // The card at base, through openCardMemory: a null pointer when no card is named there.
    static Result<std::unique_ptr<CardMapping>> open(Port base);
    // Maps a card object that the platform's code made or opened and checked.
    static Result<std::unique_ptr<CardMapping>> map(CardMemory memory);
    ~CardMapping();
    CardMapping(const CardMapping&) = delete;
    CardMapping& operator=(const CardMapping&) = delete;

    CardState& state() { return *state_; }
    const CardMemory& memory() const { return memory_; }

  private:
    CardMapping(CardMemory memory, CardState* state) : memory_(std::move(memory)), state_(state) {}
    CardMemory memory_;
    CardState* state_;
};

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
// `create` and it is missing. A Failure saying why when it is unusable. Without `create`, one
// that does not exist yet is no failure (no card was ever plugged in): `exists` says so.
struct CardDirectory {
    std::string path;
    bool exists = true;
};
Result<CardDirectory> cardDirectory(bool create);

// The name of the card at base inside the directory: "0x100", or "<bus>-0x100" with
// KVTCARD_BUS=bus set: a bus of its own, whose cards only processes with the same setting see.
// "" when KVTCARD_BUS is not a tame name (then kBadBusMessage says why).
std::string cardFileName(Port base);

// The full path of the card's name: cardDirectory()/cardFileName(base). A Failure saying why
// when either is unusable or the directory does not exist.
Result<std::string> cardNamePath(Port base, bool createDirectory);

// What the kernel calls a card's memory object (its memfd name): one per user, bus and base.
std::string cardMemoryName(Port base);
#endif

}  // namespace kvt

#ifdef _WIN32
// A named section instead of a memfd: its handles, checks and mapping.
#include "kvtcard/shared_card_win32.h"
#else
#include <sys/stat.h>
#include <sys/types.h>

#include <climits>

namespace kvt {

// Why an opened object is no card of this base (checkCardObject), or why a name leads to none.
enum class CardFault {
    None,
    NotMemory,     // not a shared memory object
    ForeignOwner,  // it belongs to another user
    WrongMode,     // access rights other than 0600
    WrongSize,     // not the card's size
    NotSealed,     // its size can change
    WriteSealed,   // it can no longer be written
    OtherBase,     // the kernel's name is not that of this base's card
    NotMade,       // no card was ever made in it (no magic)
    NotTheOwners,  // not the owner's own memory: a copy, or a name pointing elsewhere
    StatFailed,
};

// Checks an opened card object, making no allocation: a sealed memory object (its size can never
// change under a mapping) of this user's, mode exactly 0600, of the card's size, with the kernel's
// name `memoryName` ("/memfd:kvtcard-<uid>-0x100 (deleted)"). With namedPid > 0 (the process whose
// descriptor the name leads to) also that it is a card made there: the card records its owner's
// pid and its memory's inode, which a copy of the card in another object cannot match.
CardFault checkCardObject(int fd, const char* memoryName, pid_t namedPid, struct stat& st);

// The names of the card at one base, worked out once from the environment (this allocates);
// looking for the card afterwards allocates nothing, so the library can do it from any call of
// any program. The directory is chosen and checked anew at every look, as it may change.
class CardNames {
  public:
    // False when KVTCARD_BUS is not a tame name or a path would be too long.
    bool prepare(Port base);

    // What a look found; paths and the reason's details for a message.
    struct Look {
        enum class Outcome {
            Found,
            NoDirectory,   // the directory does not exist: nothing was ever plugged in
            BadDirectory,  // the directory or XDG_RUNTIME_DIR is unusable (cardDirectory says why)
            NoName,        // no name, or the name of an ended process
            NotALink,      // something other than a symbolic link at the name
            NotACardName,  // a link to something other than /proc/<pid>/fd/<n>
            CannotOpen,    // its target exists but cannot be opened
            Unfit,         // its target is no card of this base (fault)
        } outcome = Outcome::NoName;
        int error = 0;  // errno for NoName, CannotOpen
        CardFault fault = CardFault::None;
        struct stat st {};
        char path[PATH_MAX] = {};
        char target[128] = {};
    };
    // Opens the card that the base's name leads to, checked; -1 and why in look.
    int open(Look& look) const;

    const char* fileName() const { return file_; }
    const char* memoryName() const { return memoryName_; }

  private:
    // Writes the directory in use now into out; false when there is none fit for use.
    bool directory(char (&out)[PATH_MAX], Look& look) const;

    char file_[96] = {};
    char memoryName_[160] = {};
    char runtime_[PATH_MAX] = {};  // $XDG_RUNTIME_DIR/kvtcard, or "" when it is not set
    bool runtimeUsable_ = false;   // XDG_RUNTIME_DIR is an absolute path
    char session_[64] = {};        // /run/user/<uid>
    char shared_[64] = {};         // /dev/shm/kvtcard-<uid>
};

// The card's memory's kernel name as /proc/self/fd shows it.
std::string cardMemoryLinkText(Port base);

}  // namespace kvt
#endif
