// SPDX-License-Identifier: Apache-2.0
// The card as its page sees it: snapshots to show, and the actions the page may take.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>

#include "kvtcard/card_snapshot.h"
#include "kvtcard/card_state.h"
#include "kvtcard/card_wake.h"
#include "kvtcard/output_stage.h"

namespace kvt::web {

// Threads: called from the page's server thread only, never from the output stage's.
class WebCard {
  public:
    virtual ~WebCard() = default;
    virtual const CardSnapshot& look(std::chrono::steady_clock::time_point now) = 0;
    // Channels firstChannel.. (1..512, checked by the caller), as `kvtcard poke` writes them.
    virtual void setChannels(int firstChannel, std::span<const std::uint8_t> values) = 0;
    virtual void blackout() = 0;
    // As the library's start and stop.
    virtual void start() = 0;
    virtual void stop() = 0;
};

// The plugged-in card of this process and its output stage, which `waker` wakes
// (CardPlug::stageSleeper()).
std::unique_ptr<WebCard> pluggedWebCard(CardState& card, Port base, const OutputStage& stage,
                                        StageWaker& waker);

}  // namespace kvt::web
