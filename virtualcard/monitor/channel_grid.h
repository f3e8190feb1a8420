// SPDX-License-Identifier: Apache-2.0
// The 512 channel slots as a grid of values, each with a bar for its level.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QWidget>

#include "kvtcard/dmx_output.h"

namespace kvt {

class ChannelGrid final : public QWidget {
  public:
    static constexpr int kColumns = 32;
    static constexpr int kRows = static_cast<int>(kDmxSlots) / kColumns;

    explicit ChannelGrid(QWidget* parent = nullptr);
    // Repaints only the cells whose value changed; nothing at all when none did. Returns whether
    // any did.
    bool setChannels(const DmxFrame& channels);
    const DmxFrame& shownChannels() const { return slots_; }
    // Where slot i (channel i + 1) is drawn, in widget pixels.
    QRect cellRect(int i) const;
    QSize sizeHint() const override;
    // The bold font for a cell's value: as tall as the cell allows, and narrow enough that
    // "255" fits its width, however narrow the window makes the cells.
    static QFont valueFont(const QFont& base, const QSizeF& cell);
    // The font for a cell's channel number: likewise, "512" fits its width.
    static QFont numberFont(const QFont& base, const QSizeF& cell);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QSizeF cellSize() const;

    DmxFrame slots_{};
    // The fonts for the cell size they were made for: a resize is rare, a repaint is not.
    QSizeF fontsFor_;
    QFont numberFont_;
    QFont valueFont_;
};

}  // namespace kvt
