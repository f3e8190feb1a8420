// SPDX-License-Identifier: Apache-2.0
// Plugging a virtual card in at a base for this user, and keeping it alive until unplugged.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#ifndef _WIN32
#include <linux/futex.h>
#include <sys/types.h>
#endif

#include "kvt/sleep_for.h"
#include "kvtcard/card_state.h"
#include "kvtcard/card_wake.h"
#ifdef _WIN32
#include "kvtcard/card_wake_win32.h"
#endif
#include "kvtcard/shared_card.h"
#include "kvtdmx32/port_space.h"

namespace kvt {

// While a CardPlug lives, every process of the user finds the card at its base. Destroying it
// unplugs the card at once. If the process dies without that, the kernel marks the owner word of
// the heartbeat thread, which unplugs the card for the library at once, and lets go of the base's
// lock file; the card's name then names nothing, and the next kvtcard takes the base over.
//
// On Linux the card's memory is a sealed memfd of this process, named in the user's private
// directory by a symbolic link to /proc/<pid>/fd/<n>. The base belongs to the card that holds an
// flock on its lock file "<name>.lock" beside the name, for as long as it runs. Making, taking
// over and removing names and lock files happen under an flock on the directory's "lock" file; a
// name is put in place whole, by rename, and only once its card answers; a damaged name is put
// back by its card at its next beat. On Windows it is a named section (shared_card_win32.h).
//
// Threads: plugIn and the destructor belong to one thread (kvtcard's main thread). The plug runs
// one thread of its own, the heartbeat, started by the constructor and stopped and joined by the
// destructor before the card is unplugged. lost() and lostEvent() may be asked from any thread
// (an atomic, an eventfd the heartbeat writes once). The heartbeat also looks after the card's
// name, lock file and header words (stillOurs); the names it reads are fixed before it starts.
// state() is the card's shared memory, which every thread and process reaches through atomics
// alone, never under a lock.
class CardPlug {
  public:
    // Makes a fresh card in power-on state and names it at base, taking over a name whose card is
    // dead, stalled or unusable. A Failure with a message for the user when the base is taken or
    // the card cannot be made.
    static Result<std::unique_ptr<CardPlug>> plugIn(Port base, std::uint8_t typeCode);
    ~CardPlug();
    CardPlug(const CardPlug&) = delete;
    CardPlug& operator=(const CardPlug&) = delete;

    Port base() const { return base_; }
    CardState& state() { return mapping_->state(); }
    // What the card's output stage sleeps on: the futex in its memory on Linux, its named event
    // (made before its section, so every program that finds the card finds the event) on Windows.
#ifdef _WIN32
    StageSleeper& stageSleeper() { return *wakeEvent_; }
#else
    StageSleeper& stageSleeper() { return futexStageWaker(); }
#endif
    // Another kvtcard took the card over because this process had stopped beating (it was
    // suspended for longer than the staleness limit). The card is no longer ours.
    bool lost() const { return lost_.load(); }
    // What a caller keeps beside the card's name (the page's ticket): after the card's directory
    // was removed and made again, the heartbeat thread calls `putBack` once the name is back.
    // Any thread; an empty function stops it. Windows keeps nothing beside a section's name, so
    // there it is never called.
    void whenDirectoryMadeAgain(std::function<void()> putBack);
    // The card was lost otherwise: while its lock file was gone, another kvtcard made a new one
    // and took the base. Never on Windows, which has no lock file.
    bool lostBaseLock() const;
#ifndef _WIN32
    // Becomes readable when the card is lost, so a caller can wait for that without polling.
    int lostEvent() const { return lostEvent_.get(); }
#else
    // A manual-reset event, set when the card is lost, so a caller can wait for that (beside its
    // stop event) without polling.
    void* lostEvent() const { return lostEvent_.get(); }
#endif

  private:
#ifdef _WIN32
    // The section is named when it is made and keeps its name while the mapping holds it.
    CardPlug(Port base, std::unique_ptr<CardWakeEvent> wakeEvent,
             std::unique_ptr<CardMapping> mapping, std::uint64_t token);
#else
    // Where the card is named; fixed before the heartbeat thread, which looks after them, starts.
    struct Names {
        std::string directory;
        std::string namePath;
        std::string lockPath;
        std::string target;
        ino_t memoryInode = 0;
    };
    CardPlug(Port base, std::unique_ptr<CardMapping> mapping, std::uint64_t token,
             UniqueFd baseLock, Names names);
    // Whether the card's name still names this card's memory.
    bool named() const;
    // Puts the card's name in place whole (a link made beside it, renamed over it).
    bool putName() const;
    // At every beat: puts right what was damaged of the card's words, memory, lock file and name,
    // saying so once; false when another kvtcard holds the base now.
    bool stillOurs(std::uint32_t thread);
    void say(const std::string& what) const;
#endif
    void beat();

    Port base_;
#ifdef _WIN32
    std::unique_ptr<CardWakeEvent> wakeEvent_;
#else
    const std::string directory_;
    const std::string namePath_;
    const std::string lockPath_;  // "<name>.lock", flocked for the card's life
    const std::string target_;    // "/proc/<pid>/fd/<n>" of the mapping's memory
    const ino_t memoryInode_;
    bool published_ = false;
    UniqueFd baseLock_;
    struct {
        bool words = false, mode = false, hole = false, directory = false;
    } repairs_;
    bool putBackPending_ = false;  // the heartbeat thread's: a directory made again
    std::mutex putBackLock_;
    std::function<void()> putBack_;
    // The heartbeat thread's robust futex list: its links stay in this process's memory.
    robust_list_head robustHead_{};
    robust_list robustEntry_{};
#endif
    std::unique_ptr<CardMapping> mapping_;
    std::uint64_t token_;
    std::atomic<bool> lost_{false};
#ifndef _WIN32
    std::atomic<bool> lostBaseLock_{false};
    UniqueFd lostEvent_;
#else
    UniqueHandle lostEvent_;
#endif
    std::latch holdsOwnerLock_{1};
    // The heartbeat's stop, its own rather than a std::jthread's: made before the thread and
    // destroyed after it is joined (kvt/sleep_for.h).
    SleepStop heartbeatStop_;
    std::thread heartbeat_;
};

}  // namespace kvt
