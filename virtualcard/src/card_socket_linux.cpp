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

// What the socket knows of one candidate base: the card answering there, if any, and when to
// look again. Its fields are atomics only so that a caller breaking the rule of one
// access sequence per card at a time corrupts nothing of the library's own.
struct BaseWatch {
    Port base = 0;
    std::atomic<std::int64_t> nextCheckNs{0};
    std::atomic<PortSpace*> answering{nullptr};
    // Mapped once; a later card object under the same name is mapped over the same address with
    // MAP_FIXED, so the address a concurrent access may hold never becomes unmapped.
    CardState* state = nullptr;
    // Its address could not be kept mapped: state must never be read again, and the base reads
    // as the empty bus for the life of the library.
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
        for (std::size_t i = 0; i < watches_.size(); ++i) {
            watches_[i].base = kCandidateBases[i];
            watches_[i].named = watches_[i].names.prepare(kCandidateBases[i]);
        }
    }

    PortSpace* cardAt(Port base) override {
        BaseWatch& watch = watches_[(base - kCandidateBases[0]) / 0x20];
        // The everyday path: a card answering here whose owner word is unmarked, and no look at its
        // heartbeat due yet; one load from the card and the vDSO's coarse clock.
        PortSpace* card = watch.answering.load(std::memory_order_relaxed);
        const std::int64_t now = coarseNowNs();
        const bool due = now >= watch.nextCheckNs.load(std::memory_order_relaxed);
        if (card != nullptr && !due && ownerHoldsCard(*watch.state)) [[likely]] {
            return card;
        }
        if (card != nullptr && !ownerHoldsCard(*watch.state)) {
            // Its owner has gone: off the bus now, and look for a successor straight away.
            watch.answering.store(nullptr, std::memory_order_relaxed);
            recheck(watch, now);
        } else if (due) {
            recheck(watch, now);
        }
        return watch.answering.load(std::memory_order_relaxed);
    }

  private:
    // Kept out of line so that the everyday path of cardAt stays a few instructions.
    [[gnu::noinline, gnu::cold]] static void recheck(BaseWatch& watch, std::int64_t now) {
        watch.nextCheckNs.store(now + kRecheckNs, std::memory_order_relaxed);
        if (watch.retired) return;
        // The same rule as for a newcomer and for `kvtcard status`: lock held and beat fresh.
        if (watch.state != nullptr && cardIsLive(*watch.state, monotonicNowNs())) {
            watch.answering.store(&*watch.ports, std::memory_order_relaxed);
            return;
        }
        watch.answering.store(nullptr, std::memory_order_relaxed);

        // Gone or never there: look for a card object under the base's name.
        if (!watch.named) return;  // KVTCARD_BUS is no tame name: no card anywhere
        CardNames::Look look;
        UniqueFd fd(watch.names.open(look));
        if (!fd) return;  // none, or not this user's: the base reads as the empty bus
        const struct stat& st = look.st;
        if (watch.state != nullptr && st.st_dev == watch.device && st.st_ino == watch.inode) return;

        void* where = watch.state;
        const int flags = MAP_SHARED | (where != nullptr ? MAP_FIXED : 0);
        void* p = ::mmap(where, sizeof(CardState), PROT_READ | PROT_WRITE, flags, fd.get(), 0);
        if (p == MAP_FAILED) {
            // A failed MAP_FIXED may already have dropped the old mapping: put blank memory there,
            // which reads as no card, so the address stays valid.
            if (where != nullptr) {
                if (::mmap(where, sizeof(CardState), PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED)
                    watch.retired = true;
                watch.device = 0;
                watch.inode = 0;
            }
            return;
        }
        if (watch.state == nullptr) {
            watch.state = static_cast<CardState*>(p);
            watch.ports.emplace(*watch.state);
        }
        watch.device = st.st_dev;
        watch.inode = st.st_ino;
        if (cardIsLive(*watch.state, monotonicNowNs())) {
            watch.answering.store(&*watch.ports, std::memory_order_relaxed);
        }
    }

    std::array<BaseWatch, kCandidateBases.size()> watches_;
};

}  // namespace

CardSocket& virtualCardSockets() {
    // Never destroyed: other libraries' destructors may still call us while the process ends.
    alignas(SharedMemoryCardSocket) static unsigned char storage[sizeof(SharedMemoryCardSocket)];
    static CardSocket* const sockets = new (storage) SharedMemoryCardSocket();
    return *sockets;
}

}  // namespace kvt
