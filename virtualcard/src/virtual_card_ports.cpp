// SPDX-License-Identifier: Apache-2.0
// The virtual card's port protocol on its shared state.
#include "kvtcard/virtual_card_ports.h"

#include "kvtcard/monotonic_clock.h"

namespace kvt {
namespace {

using namespace control;

// Applies f to the control word atomically; f returns the new word.
template <typename F>
std::uint64_t updateControl(CardState& card, F f) {
    auto word = atomicField(card.control);
    std::uint64_t old = word.load(std::memory_order_relaxed);
    while (!word.compare_exchange_weak(old, f(old), std::memory_order_acq_rel,
                                       std::memory_order_relaxed)) {
    }
    return old;
}

constexpr std::uint64_t asStopped(std::uint64_t word) {
    return word & ~(kRunning | kStopPending | kStoppedByTimeout);
}

}  // namespace

std::uint16_t VirtualCardPorts::latchedAddress() const {
    const auto low = atomicField(card_->addressLow).load(std::memory_order_relaxed);
    const auto high = atomicField(card_->addressHigh).load(std::memory_order_relaxed);
    return static_cast<std::uint16_t>(high << 8 | low);
}

void VirtualCardPorts::settlePendingStop() {
    // The common case is one relaxed load: nothing pending, nothing to take back.
    const auto word = atomicField(card_->control).load(std::memory_order_relaxed);
    if ((word & (kStopPending | kStoppedByTimeout)) == 0) return;
    const std::uint64_t old = updateControl(*card_, [](std::uint64_t w) {
        if (w & kStopPending) return asStopped(w);
        return w & ~kStoppedByTimeout;  // the timed-out stop stands
    });
    if (old & kStopPending) noteStageChange(*card_);
}

void VirtualCardPorts::out(Port port, Byte value) {
    switch (port & 3) {
        case 0:
            settlePendingStop();
            atomicField(card_->addressLow).store(value, std::memory_order_relaxed);
            if (value == 0x00) {
                atomicField(card_->stopPendingSinceNs)
                    .store(monotonicNowNs(), std::memory_order_relaxed);
                updateControl(*card_, [](std::uint64_t w) {
                    const std::uint64_t next = (std::uint64_t{sequence(w)} + 1) << kSequenceShift;
                    return (w & kFlags & ~kStoppedByTimeout) | kStopPending | next;
                });
                noteStageChange(*card_);
            }
            break;
        case 1: {
            atomicField(card_->addressHigh).store(value, std::memory_order_relaxed);
            const auto word = atomicField(card_->control).load(std::memory_order_relaxed);
            if ((word & (kStopPending | kStoppedByTimeout)) != 0) {
                const std::uint64_t old = updateControl(*card_, [](std::uint64_t w) {
                    // An address write after all: output runs on as before the 0x00.
                    if (w & kStoppedByTimeout) return (w & ~kStoppedByTimeout) | kRunning;
                    return w & ~kStopPending;
                });
                if (old & kStoppedByTimeout) {
                    signalStage(*card_, wake::kOnRun, *waker_);
                } else {
                    noteStageChange(*card_);
                }
            }
            break;
        }
        case 2:
            settlePendingStop();
            writeMemory(*card_, latchedAddress(), value);
            break;
        default:  // base+3 is read-only on the card; a write does nothing but end a pending stop
            settlePendingStop();
            break;
    }
}

Byte VirtualCardPorts::in(Port port) {
    settlePendingStop();
    switch (port & 3) {
        case 0:
            return atomicField(card_->addressLow).load(std::memory_order_relaxed);
        case 1:
            return atomicField(card_->addressHigh).load(std::memory_order_relaxed);
        case 2:
            return readMemory(*card_, latchedAddress());
        default: {
            const auto type =
                static_cast<Byte>(atomicField(card_->typeCode).load(std::memory_order_relaxed));
            atomicField(card_->memory[kTypeCodeAddress]).store(type, std::memory_order_relaxed);
            updateControl(*card_, [](std::uint64_t w) { return w | kRunning; });
            // Release: the output stage that sees the new count also sees every byte written
            // before.
            atomicField(card_->starts).fetch_add(1, std::memory_order_release);
            signalStage(*card_, wake::kOnRun, *waker_);
            return type;
        }
    }
}

void VirtualCardPorts::latchAddress(std::uint16_t address) {
    settlePendingStop();
    atomicField(card_->addressLow)
        .store(static_cast<Byte>(address & 0xFF), std::memory_order_relaxed);
    atomicField(card_->addressHigh)
        .store(static_cast<Byte>(address >> 8), std::memory_order_relaxed);
}

void VirtualCardPorts::writeAt(Port, std::uint16_t address, Byte value) {
    latchAddress(address);
    writeMemory(*card_, address, value);
}

Byte VirtualCardPorts::readAt(Port, std::uint16_t address) {
    latchAddress(address);
    return readMemory(*card_, address);
}

bool resolveLoneStop(CardState& card, std::uint32_t sequenceNumber) {
    auto word = atomicField(card.control);
    std::uint64_t old = word.load(std::memory_order_relaxed);
    while ((old & kStopPending) != 0 && sequence(old) == sequenceNumber) {
        // Remember the stop came from the timer only if it actually stopped running output.
        const std::uint64_t next = asStopped(old) | ((old & kRunning) ? kStoppedByTimeout : 0);
        if (word.compare_exchange_weak(old, next, std::memory_order_acq_rel,
                                       std::memory_order_relaxed)) {
            return true;
        }
    }
    return false;
}

void resetCard(CardState& card, std::uint8_t typeCode) {
    for (auto& byte : card.memory) atomicField(byte).store(0, std::memory_order_relaxed);
    atomicField(card.addressLow).store(0, std::memory_order_relaxed);
    atomicField(card.addressHigh).store(0, std::memory_order_relaxed);
    atomicField(card.firmwareEnd).store(0, std::memory_order_relaxed);
    atomicField(card.frames).store(0, std::memory_order_relaxed);
    atomicField(card.starts).store(0, std::memory_order_relaxed);
    atomicField(card.typeCode).store(typeCode, std::memory_order_relaxed);
    // A stage of an earlier owner may have died asleep; nobody waits on a card being plugged in.
    atomicField(card.stageWaiting).store(0, std::memory_order_relaxed);
    atomicField(card.stopPendingSinceNs).store(0, std::memory_order_relaxed);
    atomicField(card.control).store(0, std::memory_order_release);
}

}  // namespace kvt
