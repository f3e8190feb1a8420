// SPDX-License-Identifier: Apache-2.0
// The card's wake-up on Windows: a named event beside its section, with the card's access rights.
// WaitOnAddress wakes threads of one process only; the event reaches the card's output stage
// from every program that uses the card.
#pragma once

#include <memory>
#include <string>

#include "kvt/result.h"
#include "kvt/unique_handle.h"
#include "kvtcard/card_wake.h"
#include "kvtdmx32/port_space.h"

namespace kvt {

// The event's name: the card's section name with "-wake" after it.
std::string cardWakeEventName(Port base);

// An auto-reset event: a wake while the stage is awake stays set, so its next sleep returns at
// once and looks at the card again; nothing is lost.
class CardWakeEvent final : public StageSleeper {
  public:
    // For kvtcard run, before its section: makes the base's event with access for this user
    // alone, or takes the one that is there (a program still holds it) once it passed the
    // section's checks.
    static Result<std::unique_ptr<CardWakeEvent>> create(Port base);
    // For the library: opens the base's event for waking, checked as the section is; a failure
    // when there is none or it is unfit.
    static Result<std::unique_ptr<CardWakeEvent>> open(Port base);

    void wake(CardState& card) override;
    void waitForWake(CardState& card, std::uint32_t seen,
                     std::optional<std::int64_t> deadlineNs) override;

  private:
    explicit CardWakeEvent(UniqueHandle event) : event_(std::move(event)) {}
    UniqueHandle event_;
};

}  // namespace kvt
