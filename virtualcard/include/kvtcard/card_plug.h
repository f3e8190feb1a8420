// SPDX-License-Identifier: Apache-2.0
// Plugging a virtual card in at a base for this user, and keeping it alive until unplugged.
#pragma once

#include <atomic>
#include <cstdint>
#include <latch>
#include <memory>
#include <string>
#include <thread>

#include "kvtcard/card_state.h"
#include "kvtcard/shared_card.h"
#include "kvtdmx32/port_space.h"

namespace kvt {

// While a CardPlug lives, every process of the user finds the card at its base. Destroying it
// unplugs the card at once. If the process dies without that, the kernel releases the owner lock
// that the heartbeat thread holds, which unplugs the card for the library at once, and the card's
// name then names nothing; the next kvtcard takes the base over.
//
// On Linux the card's memory is a sealed memfd of this process, named in the user's private
// directory by a symbolic link to /proc/<pid>/fd/<n>. Making, taking over and removing a name
// happen under an flock on the directory's "lock" file; a name is put in place whole, by rename,
// and only once its card answers. On Windows it is a named section (shared_card_win32.h).
//
// Threads: plugIn and the destructor belong to one thread (kvtcard's main thread). The plug runs
// one thread of its own, the heartbeat, started by the constructor and stopped and joined by the
// destructor before the card is unplugged. lost() and lostEvent() may be asked from any thread
// (an atomic, an eventfd the heartbeat writes once). state() is the card's shared memory, which
// every thread and process reaches through atomics alone, never under a lock.
class CardPlug {
  public:
    // Makes a fresh card in power-on state and names it at base, taking over a name whose card is
    // dead, stalled or unusable. nullptr and a message for the user when the base is taken or
    // the card cannot be made.
    static std::unique_ptr<CardPlug> plugIn(Port base, std::uint8_t typeCode, std::string& error);
    ~CardPlug();
    CardPlug(const CardPlug&) = delete;
    CardPlug& operator=(const CardPlug&) = delete;

    Port base() const { return base_; }
    CardState& state() { return mapping_->state(); }
    // Another kvtcard took the card over because this process had stopped beating (it was
    // suspended for longer than the staleness limit). The card is no longer ours.
    bool lost() const { return lost_.load(); }
#ifndef _WIN32
    // Becomes readable when the card is lost, so a caller can wait for that without polling.
    int lostEvent() const { return lostEvent_.get(); }
#endif

  private:
#ifdef _WIN32
    // The section is named when it is made and keeps its name while the mapping holds it.
    CardPlug(Port base, std::unique_ptr<CardMapping> mapping, std::uint64_t token);
#else
    CardPlug(Port base, UniqueFd memory, std::unique_ptr<CardMapping> mapping, std::uint64_t token);
    // Whether the card's name still names this card's memory.
    bool named() const;
#endif
    void beat(std::stop_token stop);

    Port base_;
#ifndef _WIN32
    std::string directory_;
    std::string namePath_;
    std::string target_;  // "/proc/<pid>/fd/<n>" of memory_
    bool published_ = false;
    UniqueFd memory_;
#endif
    std::unique_ptr<CardMapping> mapping_;
    std::uint64_t token_;
    std::atomic<bool> lost_{false};
#ifndef _WIN32
    UniqueFd lostEvent_;
#endif
    std::latch holdsOwnerLock_{1};
    std::jthread heartbeat_;
};

}  // namespace kvt
