// SPDX-License-Identifier: Apache-2.0
// The virtual card's whole state as it lies in shared memory: 64 KiB of card memory plus output
// and liveness words, read and written by every process of the user with plain atomics.
#pragma once

#ifndef _WIN32
#include <linux/futex.h>
#endif

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace kvt {

inline constexpr std::size_t kCardMemorySize = 65536;
inline constexpr std::uint16_t kTypeCodeAddress = 1017;
inline constexpr std::uint16_t kParameterBlockAddress = 1008;
inline constexpr std::size_t kParameterBlockSize = 7;
inline constexpr std::uint16_t kFirstSlotAddress = 1024;
// The card address of DMX channel 1..512: channel 1 is slot 0 of the frame.
constexpr std::uint16_t slotAddress(int channel) {
    return static_cast<std::uint16_t>(kFirstSlotAddress + channel - 1);
}
// Firmware lies below the parameter block; that is what the firmware byte count measures.
inline constexpr std::uint16_t kFirmwareLimit = kParameterBlockAddress;
// Room for the owner's outputs as `kvtcard status` shows them (published_outputs.h).
inline constexpr std::size_t kOutputsTextSize = 1020;

// "KVTCARD" and a layout version; a mapping whose magic differs is not a card of this build.
inline constexpr std::uint64_t kCardMagic = 0x4B565443'41524406ull;

// Bits of CardState::control.
namespace control {
inline constexpr std::uint64_t kRunning = 1u << 0;
// A 0x00 has been written to base+0 and nothing has followed yet: a stop, unless base+1 follows.
inline constexpr std::uint64_t kStopPending = 1u << 1;
// The card timed a lone 0x00 out as a stop; a base+1 write arriving even later takes it back.
inline constexpr std::uint64_t kStoppedByTimeout = 1u << 2;
inline constexpr std::uint64_t kFlags = 0xFF;
// Each pending stop gets a new number in the upper half, so the card's timer never resolves a
// newer pending stop than the one it watched.
inline constexpr unsigned kSequenceShift = 32;
constexpr std::uint32_t sequence(std::uint64_t word) {
    return static_cast<std::uint32_t>(word >> kSequenceShift);
}
}  // namespace control

// Plain data: all-zero bytes are a valid (unplugged, empty) card. Every field is accessed
// through std::atomic_ref only, from any process and thread; see the accessors below.
struct CardState {
    std::uint64_t magic;
    std::uint64_t ownerToken;  // random per plug-in, so a leaving owner removes only its own
    std::int64_t heartbeatNs;  // monotonicNowNs() of the owner's last beat; 0 = unplugged
    std::int32_t ownerPid;
    std::uint32_t typeCode;     // 0..255, presented at 1017 on every start
    std::uint64_t control;      // control:: bits
    std::uint64_t starts;       // reads of base+3 since plug-in
    std::uint64_t frames;       // frames the output stage has formed
    std::uint32_t firmwareEnd;  // highest address below 1008 written, + 1
    std::uint8_t addressLow;    // the address latch, base+0 and base+1
    std::uint8_t addressHigh;
    // What the owner's outputs do when output stops, for `kvtcard status`: 1 hold, else
    // release. Shown only; the owner acts on its own options.
    std::uint8_t onStop;
    std::uint8_t reserved;
#ifdef _WIN32
    // The owner process's creation time (FILETIME): with ownerPid it names that process alone,
    // so a library that opens the process by its id can tell it from a later one with the same id.
    std::uint64_t ownerCreationTime;
#else
    // The thread id of the owner's heartbeat thread while the card is plugged in, 0 otherwise.
    // The word is on that thread's robust futex list, whose links lie in the owner's own memory:
    // however the thread ends, even by SIGKILL, the kernel sets FUTEX_OWNER_DIED here at once,
    // and the library reads that mark at every call without a system call. The owner only
    // writes this word (again at every beat), never trusts it: the base belongs to whoever holds
    // the flock on its lock file.
    std::uint32_t ownerThread;
    std::uint32_t reservedWord;
    // The inode of the card's memory object: with ownerPid it tells the card's own descriptor
    // from a copy of the card in another memory object.
    std::uint64_t memoryInode;
#endif
    // The output stage's wake-up, a futex-based event count (kvtcard/card_wake.h). Accesses that
    // change what the stage watches (a start, a stop, a new pending stop) bump wakeSequence; the
    // stage sleeps on it and says in stageWaiting which of those events it wants to be woken
    // for, so that an access makes the wake system call only when the stage sleeps for it.
    std::uint32_t wakeSequence;
    std::uint32_t stageWaiting;  // wake:: bits; 0 while the stage is awake
    // monotonicNowNs() of the 0x00 at base+0 that began the pending stop, written before the
    // control word: a running stage learns of a lone stop at its next frame and still times it
    // from when it was written, so the stop costs the writer no wake-up of the stage.
    std::int64_t stopPendingSinceNs;
    alignas(64) std::uint8_t memory[kCardMemorySize];
    // The owner's network outputs, one line each, for `kvtcard status` (published_outputs.h).
    std::uint32_t outputsVersion;  // odd while the owner writes outputsText
    char outputsText[kOutputsTextSize];
};

template <typename T>
std::atomic_ref<T> atomicField(T& field) {
    static_assert(std::atomic_ref<T>::is_always_lock_free);
    return std::atomic_ref<T>(field);
}

#ifdef _WIN32
// 32-bit and 64-bit processes share one card: the layout must not depend on the word size.
static_assert(offsetof(CardState, ownerCreationTime) == 64 && offsetof(CardState, memory) == 128 &&
              sizeof(CardState) == 128 + kCardMemorySize + 4 + kOutputsTextSize);
#else
static_assert(offsetof(CardState, ownerThread) == 64 && offsetof(CardState, memory) == 128 &&
              sizeof(CardState) == 128 + kCardMemorySize + 4 + kOutputsTextSize);

// Whether a live thread holds the card: the owner's thread id, and no death mark by the kernel.
inline bool ownerHoldsCard(CardState& card) {
    const std::uint32_t word = atomicField(card.ownerThread).load(std::memory_order_relaxed);
    return (word & FUTEX_TID_MASK) != 0 && (word & FUTEX_OWNER_DIED) == 0;
}
#endif

inline std::uint8_t readMemory(CardState& card, std::uint16_t address) {
    return atomicField(card.memory[address]).load(std::memory_order_relaxed);
}

// Writes a byte and keeps the firmware byte count.
inline void writeMemory(CardState& card, std::uint16_t address, std::uint8_t value) {
    atomicField(card.memory[address]).store(value, std::memory_order_relaxed);
    if (address < kFirmwareLimit) {
        auto end = atomicField(card.firmwareEnd);
        // Callers serialise their writes to one card, so a load and a store suffice here; the
        // firmware load's hot path stays free of read-modify-write instructions.
        if (end.load(std::memory_order_relaxed) < address + 1u) {
            end.store(address + 1u, std::memory_order_relaxed);
        }
    }
}

inline bool outputRunning(CardState& card) {
    return (atomicField(card.control).load(std::memory_order_acquire) & control::kRunning) != 0;
}

}  // namespace kvt
