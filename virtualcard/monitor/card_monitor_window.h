// SPDX-License-Identifier: Apache-2.0
// The monitor window: shows CardSnapshots, nothing more. The card itself lives elsewhere.
#pragma once

#include <QWidget>
#include <chrono>
#include <cstdint>
#include <optional>

#include "kvtcard/card_snapshot.h"

class QBoxLayout;
class QGroupBox;
class QScrollArea;
class QVBoxLayout;
class QLabel;
class QFormLayout;
class QTableWidget;

namespace kvt {

class ChannelGrid;

// Shows what changed since the last snapshot and nothing else: a monitor of an idle card draws
// nothing. The frame counter, which changes with every frame, is shown at most every
// kCounterInterval, as often as people can read it.
class CardMonitorWindow final : public QWidget {
  public:
    static constexpr std::chrono::milliseconds kCounterInterval{250};

    explicit CardMonitorWindow(QWidget* parent = nullptr);
    // Returns whether anything it shows changed, the frame counter aside (it moves with every
    // frame while output runs): what tells the monitor to look more often.
    bool showSnapshot(const CardSnapshot& snapshot,
                      std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

    // For tests and screenshots: what the window shows now.
    QString fieldText(const char* name) const;
    const ChannelGrid& grid() const { return *grid_; }
    const QTableWidget& outputTable() const { return *outputs_; }

    // What the card wants to show, as far as the screen it is on has room (less the window
    // manager's frame).
    QSize sizeHint() const override;

  protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // While output runs, asks before the window goes: closing it unplugs the card.
    void closeEvent(QCloseEvent* event) override;

  private:
    void fitCounter();
    void fillCounterBackground();
    QLabel* addField(QFormLayout* form, const char* name, const QString& label);
    void showOutputs(const std::vector<OutputInfo>& outputs);

    // The narrowest width at which the channels and the card's fields fit side by side.
    int besideWidth() const;
    void reflow(int width);

    QScrollArea* scroll_;
    QBoxLayout* content_;
    QGroupBox* channelBox_;
    QVBoxLayout* side_;
    QGroupBox* cardBox_;
    ChannelGrid* grid_;
    QTableWidget* outputs_;
    QLabel* noOutputs_;
    QLabel* base_;
    QLabel* type_;
    QLabel* output_;
    QLabel* onStop_;
    QLabel* frames_ = nullptr;
    QLabel* firmware_;
    QLabel* parameters_;
    // The snapshot the fields show now (the grid keeps its own channels; the counter lags).
    std::optional<CardSnapshot> shown_;
    std::uint64_t framesShown_ = 0;
    std::chrono::steady_clock::time_point framesShownAt_{};
};

}  // namespace kvt
