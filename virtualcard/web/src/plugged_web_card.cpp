// SPDX-License-Identifier: Apache-2.0
// The page's view of kvtcard's own card: snapshots as the monitor takes them, actions as the
// command line and the library do them.
#include "kvtcard/card_actions.h"
#include "kvtcard/web/web_card.h"

namespace kvt::web {
namespace {

class PluggedWebCard final : public WebCard {
  public:
    PluggedWebCard(CardState& card, Port base, const OutputStage& stage, StageWaker& waker)
        : card_(card), base_(base), waker_(waker), snapshots_(card, base, stage) {}

    const CardSnapshot& look(std::chrono::steady_clock::time_point now) override {
        return snapshots_.take(now);
    }
    void setChannels(int firstChannel, std::span<const std::uint8_t> values) override {
        kvt::setChannels(card_, firstChannel, values);
    }
    void blackout() override { kvt::blackout(card_); }
    void start() override { startOutput(card_, base_, waker_); }
    void stop() override { stopOutput(card_, base_, waker_); }

  private:
    CardState& card_;
    Port base_;
    StageWaker& waker_;
    SnapshotTaker snapshots_;
};

}  // namespace

std::unique_ptr<WebCard> pluggedWebCard(CardState& card, Port base, const OutputStage& stage,
                                        StageWaker& waker) {
    return std::make_unique<PluggedWebCard>(card, base, stage, waker);
}

}  // namespace kvt::web
