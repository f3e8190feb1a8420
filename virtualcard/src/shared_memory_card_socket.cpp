// SPDX-License-Identifier: Apache-2.0
// The library's sockets for virtual cards: each candidate base finds this user's card by its name
// in the user's private directory, maps it once and from then on answers port accesses with plain
// memory operations.
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>

#include <array>
#include <atomic>
#include <new>
#include <optional>

#include "kvtcard/shared_card.h"
#include "kvtcard/virtual_card_ports.h"
#include "kvtcard/virtual_card_socket.h"
#include "kvtdmx32/card_ports.h"

namespace kvt {
namespace {

// How often a base looks again whether its card still beats, or whether one has been plugged in.
// An owner that stopped beating is off the bus at most this long after the staleness limit; one
// that died is off at once, by its owner word.
constexpr std::int64_t kRecheckNs = 50'000'000;

// The coarse clock costs a few nanoseconds through the vDSO; precise enough to pace re-checks.
std::int64_t coarseNowNs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

// One candidate base. Its fields are atomics only so that a caller breaking the rule of one
// access sequence per card at a time corrupts nothing of the library's own.
struct Slot {
    Port base = 0;
    std::atomic<std::int64_t> nextCheckNs{0};
    std::atomic<PortSpace*> answering{nullptr};
    // Mapped once; a later card object under the same name is mapped over the same address with
    // MAP_FIXED, so the address a concurrent access may hold never becomes unmapped.
    CardState* state = nullptr;
    // Its address could not be kept mapped: state must never be read again, and the base stays
    // on the bus for the life of the library.
    bool retired = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::optional<VirtualCardPorts> ports;
    // Built once, so that looking for the card allocates nothing: the library lives in other
    // people's programs, where a failing malloc must mean no card, never an ended program.
    CardNames names;
    bool named = false;
};

class SharedMemoryCardSocket final : public CardSocket {
  public:
    SharedMemoryCardSocket() {
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            slots_[i].base = kCandidateBases[i];
            slots_[i].named = slots_[i].names.prepare(kCandidateBases[i]);
        }
    }

    PortSpace* cardAt(Port base) override {
        Slot& slot = slots_[(base - kCandidateBases[0]) / 0x20];
        // The everyday path: a card answering here whose owner word is unmarked, and no look at its
        // heartbeat due yet; one load from the card and the vDSO's coarse clock.
        PortSpace* card = slot.answering.load(std::memory_order_relaxed);
        const std::int64_t now = coarseNowNs();
        const bool due = now >= slot.nextCheckNs.load(std::memory_order_relaxed);
        if (card != nullptr && !due && ownerHoldsCard(*slot.state)) [[likely]] {
            return card;
        }
        if (card != nullptr && !ownerHoldsCard(*slot.state)) {
            // Its owner has gone: off the bus now, and look for a successor straight away.
            slot.answering.store(nullptr, std::memory_order_relaxed);
            recheck(slot, now);
        } else if (due) {
            recheck(slot, now);
        }
        return slot.answering.load(std::memory_order_relaxed);
    }

  private:
    // Kept out of line so that the everyday path of cardAt stays a few instructions.
    [[gnu::noinline, gnu::cold]] static void recheck(Slot& slot, std::int64_t now) {
        slot.nextCheckNs.store(now + kRecheckNs, std::memory_order_relaxed);
        if (slot.retired) return;
        // The same rule as for a newcomer and for `kvtcard status`: lock held and beat fresh.
        if (slot.state != nullptr && cardIsLive(*slot.state, monotonicNowNs())) {
            slot.answering.store(&*slot.ports, std::memory_order_relaxed);
            return;
        }
        slot.answering.store(nullptr, std::memory_order_relaxed);

        // Gone or never there: look for a card object under the base's name.
        if (!slot.named) return;  // KVTCARD_BUS is no tame name: no card anywhere
        CardNames::Look look;
        UniqueFd fd(slot.names.open(look));
        if (!fd) return;  // none, or not this user's: the base stays on the bus
        const struct stat& st = look.st;
        if (slot.state != nullptr && st.st_dev == slot.device && st.st_ino == slot.inode) return;

        void* where = slot.state;
        const int flags = MAP_SHARED | (where != nullptr ? MAP_FIXED : 0);
        void* p = ::mmap(where, sizeof(CardState), PROT_READ | PROT_WRITE, flags, fd.get(), 0);
        if (p == MAP_FAILED) {
            // A failed MAP_FIXED may already have dropped the old mapping: put blank memory there,
            // which reads as no card, so the address stays valid.
            if (where != nullptr) {
                if (::mmap(where, sizeof(CardState), PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED)
                    slot.retired = true;
                slot.device = 0;
                slot.inode = 0;
            }
            return;
        }
        if (slot.state == nullptr) {
            slot.state = static_cast<CardState*>(p);
            slot.ports.emplace(*slot.state);
        }
        slot.device = st.st_dev;
        slot.inode = st.st_ino;
        if (cardIsLive(*slot.state, monotonicNowNs())) {
            slot.answering.store(&*slot.ports, std::memory_order_relaxed);
        }
    }

    std::array<Slot, kCandidateBases.size()> slots_;
};

}  // namespace

CardSocket& virtualCardSockets() {
    // Never destroyed: other libraries' destructors may still call us while the process ends.
    alignas(SharedMemoryCardSocket) static unsigned char storage[sizeof(SharedMemoryCardSocket)];
    static CardSocket* const sockets = new (storage) SharedMemoryCardSocket();
    return *sockets;
}

}  // namespace kvt
