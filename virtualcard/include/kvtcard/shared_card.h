// Finding a plugged-in card's shared memory: its name, who may open it, when it counts as alive.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kvtcard/card_state.h"
#include "kvtdmx32/port_space.h"

namespace kvt {

// The owner beats this often; a card whose beat is older than kHeartbeatStaleNs is unplugged
// (its kvtcard ended without saying so, for example by SIGKILL).
inline constexpr std::int64_t kHeartbeatPeriodNs = 20'000'000;
inline constexpr std::int64_t kHeartbeatStaleNs = 250'000'000;

// CLOCK_MONOTONIC in nanoseconds: one clock for all processes, read through the vDSO.
std::int64_t monotonicNowNs();

// "/kvtcard-<uid>-0x100": one object per user and base, in /dev/shm (on Windows a section,
// "Local\kvtcard-<SID>-0x100", see shared_card_win32.h). With KVTCARD_BUS=name set,
// "/kvtcard-<uid>-name-0x100": a bus of its own, whose cards only processes with the same
// setting see. "" when KVTCARD_BUS is not a tame name (then kBadBusMessage says why).
std::string cardObjectName(Port base);
extern const char* const kBadBusMessage;

bool cardIsLive(const CardState& card, std::int64_t nowNs);

}  // namespace kvt

#ifdef _WIN32
// A named section instead of /dev/shm: its handles, checks and mapping.
#include "kvtcard/shared_card_win32.h"
#else
namespace kvt {

// An open file descriptor, closed on destruction.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd();
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_ = -1;
};

// Checks that an opened card object is what this user's kvtcard made: a regular object owned by
// this user, mode exactly 0600, of the card's size. /dev/shm is writable by everyone, so another
// user may have created the name first; such an object is never used. Returns "" when it is fine.
std::string checkCardObject(int fd);

// Opens the card object at base for reading and writing, checked. On failure an empty fd and the
// reason; `missing` tells whether the reason is simply that no card object exists.
UniqueFd openCardObject(Port base, std::string& error, bool* missing = nullptr);

// A card's shared memory mapped into this process, unmapped on destruction.
class CardMapping {
  public:
    // Maps the card object at base. nullptr and the reason when there is none or it is unfit.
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
