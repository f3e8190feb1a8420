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
// that the heartbeat thread holds, which unplugs the card for the library at once; the stopped
// heartbeat then lets another kvtcard take the base over.
class CardPlug {
  public:
    // Creates the card object, or takes over one whose owner has died, and resets it to
    // power-on state. nullptr and a message for the user when the base is taken or unusable.
    static std::unique_ptr<CardPlug> plugIn(Port base, std::uint8_t typeCode, std::string& error);
    ~CardPlug();
    CardPlug(const CardPlug&) = delete;
    CardPlug& operator=(const CardPlug&) = delete;

    Port base() const { return base_; }
    CardState& state() { return mapping_->state(); }
    // Another kvtcard took the card over because this process had stopped beating (it was
    // suspended for longer than the staleness limit). The card is no longer ours.
    bool lost() const { return lost_.load(); }
    // Becomes readable when the card is lost, so a caller can wait for that without polling.
    int lostEvent() const { return lostEvent_.get(); }

  private:
    CardPlug(Port base, std::unique_ptr<CardMapping> mapping, std::uint64_t token);
    void beat(std::stop_token stop);

    Port base_;
    std::unique_ptr<CardMapping> mapping_;
    std::uint64_t token_;
    std::atomic<bool> lost_{false};
    UniqueFd lostEvent_;
    std::latch holdsOwnerLock_{1};
    std::jthread heartbeat_;
};

}  // namespace kvt
