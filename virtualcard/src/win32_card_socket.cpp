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

// Wakes the card's output stage through the card's event, once the slot has opened it.
class SlotWaker final : public StageWaker {
  public:
    void wake(CardState& card) override {
        if (event) event->wake(card);
    }
    std::unique_ptr<CardWakeEvent> event;
};

// One candidate base. The fields the everyday path reads are atomics; the rest belongs to
// whoever holds `rechecking`.
struct Slot {
    Port base = 0;
    std::atomic<DWORD> lastCheckMs{0};
    std::atomic<PortSpace*> answering{nullptr};
    std::atomic<bool> rechecking{false};
    // Mapped once and kept: the view keeps the section, and with it the name, so a later
    // kvtcard at this base takes over this very section and the mapping stays right.
    std::unique_ptr<CardMapping> mapping;
    std::optional<VirtualCardPorts> ports;
    SlotWaker waker;
    OwnerProcess owner;
    // Made at the first look, so that the looks after it, while no card answers, allocate
    // nothing: the library lives in other people's programs.
    std::string name;
};

class Win32CardSocket final : public CardSocket {
  public:
    Win32CardSocket() {
        const DWORD now = ::GetTickCount();
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            slots_[i].base = kCandidateBases[i];
            slots_[i].lastCheckMs.store(now - kRecheckMs, std::memory_order_relaxed);
        }
    }

    PortSpace* cardAt(Port base) override {
        Slot& slot = slots_[(base - kCandidateBases[0]) / 0x20];
        const DWORD now = ::GetTickCount();
        if (now - slot.lastCheckMs.load(std::memory_order_relaxed) >= kRecheckMs)
            recheck(slot, now);
        return slot.answering.load(std::memory_order_relaxed);
    }

  private:
    // Kept out of line so that the everyday path of cardAt stays a few instructions.
    [[gnu::noinline, gnu::cold]] static void recheck(Slot& slot, DWORD now) {
        // A caller that breaks the rule of one access sequence per card at a time finds the
        // re-check taken and goes on with the last answer.
        if (slot.rechecking.exchange(true, std::memory_order_acquire)) return;
        slot.lastCheckMs.store(now, std::memory_order_relaxed);
        if (!slot.mapping) {
            if (slot.name.empty()) slot.name = cardObjectName(slot.base);
            // None, or not this user's: the base stays on the bus.
            UniqueHandle section;
            if (!slot.name.empty()) section = openCardSection(slot.name.c_str());
            if (section) {
                auto mapped = CardMapping::map(std::move(section));
                if (mapped) slot.mapping = std::move(mapped).value();
            }
            if (slot.mapping) slot.ports.emplace(slot.mapping->state(), slot.waker);
        }
        // kvtcard makes the event before the section; a card whose event cannot be had is not
        // used, since its stopped stage would never hear a start.
        if (slot.mapping && !slot.waker.event) {
            auto opened = CardWakeEvent::open(slot.base);
            if (opened) slot.waker.event = std::move(opened).value();
        }
        const bool live = slot.mapping && slot.waker.event &&
                          cardIsLive(slot.mapping->state(), monotonicNowNs(), slot.owner);
        slot.answering.store(live ? &*slot.ports : nullptr, std::memory_order_relaxed);
        slot.rechecking.store(false, std::memory_order_release);
    }

    std::array<Slot, kCandidateBases.size()> slots_;
};

}  // namespace

CardSocket& virtualCardSockets() {
    // Never destroyed: other libraries' destructors may still call us while the process ends.
    alignas(Win32CardSocket) static unsigned char storage[sizeof(Win32CardSocket)];
    static CardSocket* const sockets = new (storage) Win32CardSocket();
    return *sockets;
}

}  // namespace kvt
