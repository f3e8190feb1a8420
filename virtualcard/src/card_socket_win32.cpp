// SPDX-License-Identifier: Apache-2.0
// The library's sockets for virtual cards on Windows: each candidate base opens this user's card
// section, maps it once and from then on answers port accesses with plain memory operations.
//
// Liveness: a process that ends, however it ends (TerminateProcess included), leaves no mark in
// shared memory, so each base asks about its card at most every kRecheckMs: is the owner's
// process (held open by handle) still running, and is its heartbeat fresh. Between re-checks a
// call costs one read of the tick count, which Windows keeps in memory shared with every
// process: no system call. Its wrap after 49 days is harmless to the differences taken here.
#include <windows.h>

#include <array>
#include <atomic>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "kvtcard/card_wake_win32.h"
#include "kvtcard/shared_card.h"
#include "kvtcard/virtual_card_ports.h"
#include "kvtcard/virtual_card_socket.h"
#include "kvtdmx32/card_ports.h"

namespace kvt {
namespace {

// How often a base looks again whether its card is alive, or whether one has been plugged in.
// With the tick count's 16 ms steps a killed card is off the bus within about 70 ms.
constexpr DWORD kRecheckMs = 50;

// Wakes the card's output stage through the card's event, once the base watch has opened it.
class WatchWaker final : public StageWaker {
  public:
    void wake(CardState& card) override {
        if (event) event->wake(card);
    }
    std::unique_ptr<CardWakeEvent> event;
};

// One candidate base. The fields the everyday path reads are atomics; the rest belongs to
// whoever holds `rechecking`.
struct BaseWatch {
    Port base = 0;
    std::atomic<DWORD> lastCheckMs{0};
    std::atomic<PortSpace*> answering{nullptr};
    std::atomic<bool> rechecking{false};
    // Mapped once and kept: the view keeps the section, and with it the name, so a later
    // kvtcard at this base takes over this very section and the mapping stays right.
    std::unique_ptr<CardMapping> mapping;
    std::optional<VirtualCardPorts> ports;
    WatchWaker waker;
    OwnerProcess owner;
    // Made at the first look, so that the looks after it, while no card answers, allocate
    // nothing: the library lives in other people's programs.
    std::string name;
};

class Win32CardSocket final : public CardSocket {
  public:
    Win32CardSocket() {
        const DWORD now = ::GetTickCount();
        for (std::size_t i = 0; i < watches_.size(); ++i) {
            watches_[i].base = kCandidateBases[i];
            watches_[i].lastCheckMs.store(now - kRecheckMs, std::memory_order_relaxed);
        }
    }

    PortSpace* cardAt(Port base) override {
        BaseWatch& watch = watches_[(base - kCandidateBases[0]) / 0x20];
        const DWORD now = ::GetTickCount();
        if (now - watch.lastCheckMs.load(std::memory_order_relaxed) >= kRecheckMs)
            recheck(watch, now);
        return watch.answering.load(std::memory_order_relaxed);
    }

  private:
    // Kept out of line so that the everyday path of cardAt stays a few instructions.
    [[gnu::noinline, gnu::cold]] static void recheck(BaseWatch& watch, DWORD now) {
        // A caller that breaks the rule of one access sequence per card at a time finds the
        // re-check taken and goes on with the last answer.
        if (watch.rechecking.exchange(true, std::memory_order_acquire)) return;
        watch.lastCheckMs.store(now, std::memory_order_relaxed);
        if (!watch.mapping) {
            if (watch.name.empty()) watch.name = cardObjectName(watch.base);
            // None, or not this user's: the base reads as the empty bus.
            UniqueHandle section;
            if (!watch.name.empty()) section = openCardSection(watch.name.c_str());
            if (section) {
                auto mapped = CardMapping::map(std::move(section));
                if (mapped) watch.mapping = std::move(mapped).value();
            }
            if (watch.mapping) watch.ports.emplace(watch.mapping->state(), watch.waker);
        }
        // kvtcard makes the event before the section; a card whose event cannot be had is not
        // used, since its stopped stage would never hear a start.
        if (watch.mapping && !watch.waker.event) {
            auto opened = CardWakeEvent::open(watch.base);
            if (opened) watch.waker.event = std::move(opened).value();
        }
        const bool live = watch.mapping && watch.waker.event &&
                          cardIsLive(watch.mapping->state(), monotonicNowNs(), watch.owner);
        watch.answering.store(live ? &*watch.ports : nullptr, std::memory_order_relaxed);
        watch.rechecking.store(false, std::memory_order_release);
    }

    std::array<BaseWatch, kCandidateBases.size()> watches_;
};

}  // namespace

CardSocket& virtualCardSockets() {
    // Never destroyed: other libraries' destructors may still call us while the process ends.
    alignas(Win32CardSocket) static unsigned char storage[sizeof(Win32CardSocket)];
    static CardSocket* const sockets = new (storage) Win32CardSocket();
    return *sockets;
}

}  // namespace kvt
