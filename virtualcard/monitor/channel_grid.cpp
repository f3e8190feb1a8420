// SPDX-License-Identifier: Apache-2.0
// Paints the 512 cells in one widget, only those that changed or were uncovered.
#include "channel_grid.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

namespace kvt {

namespace {
constexpr int kCellWidth = 34;
constexpr int kCellHeight = 30;
}  // namespace

ChannelGrid::ChannelGrid(QWidget* parent) : QWidget(parent) {
    setMinimumSize(kColumns * 24, kRows * 22);
    setToolTip(QStringLiteral("DMX-Kanäle 1 bis 512 (Kartenadressen 1024 bis 1535)"));
    // Every pixel is painted by the grid itself: Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QSizeF ChannelGrid::cellSize() const {
    return {static_cast<double>(width()) / kColumns, static_cast<double>(height()) / kRows};
}

QRect ChannelGrid::cellRect(int i) const {
    const QSizeF cell = cellSize();
    return QRectF((i % kColumns) * cell.width(), (i / kColumns) * cell.height(), cell.width(),
                  cell.height())
        .toAlignedRect();
}

bool ChannelGrid::setChannels(const DmxFrame& channels) {
    bool changed = false;
    for (std::size_t i = 0; i < kDmxSlots; ++i) {
        if (channels[i] != slots_[i]) {
            update(cellRect(static_cast<int>(i)));
            changed = true;
        }
    }
    slots_ = channels;
    return changed;
}

QFont ChannelGrid::valueFont(const QFont& base, const QSizeF& cell) {
    QFont value = base;
    value.setBold(true);
    // The text sits in the cell less its border and right margin.
    const double room = cell.width() - 4;
    for (int pixels = std::max(6, static_cast<int>(cell.height() * 0.4)); pixels >= 6; --pixels) {
        value.setPixelSize(pixels);
        if (QFontMetricsF(value).horizontalAdvance(QStringLiteral("255")) <= room) break;
    }
    return value;
}

QFont ChannelGrid::numberFont(const QFont& base, const QSizeF& cell) {
    QFont number = base;
    // A third of the cell's height, and never wider than the cell: a tall cell is no wider.
    const double room = cell.width() - 4;
    for (int pixels = std::max(7, static_cast<int>(cell.height() * 0.3)); pixels >= 7; --pixels) {
        number.setPixelSize(pixels);
        if (QFontMetricsF(number).horizontalAdvance(QStringLiteral("512")) <= room) break;
    }
    return number;
}

QSize ChannelGrid::sizeHint() const { return {kColumns * kCellWidth, kRows * kCellHeight}; }

void ChannelGrid::paintEvent(QPaintEvent* event) {
    const QSizeF cell = cellSize();
    if (cell != fontsFor_) {
        fontsFor_ = cell;
        numberFont_ = numberFont(font(), cell);
        valueFont_ = valueFont(font(), cell);
    }
    QPainter painter(this);
    const QRegion& dirty = event->region();
    for (int i = 0; i < static_cast<int>(kDmxSlots); ++i) {
        const QRect area = cellRect(i);
        if (!dirty.intersects(area)) continue;
        painter.fillRect(area, QColor(24, 24, 28));
        const QRectF inner = QRectF((i % kColumns) * cell.width(), (i / kColumns) * cell.height(),
                                    cell.width(), cell.height())
                                 .adjusted(1, 1, -1, -1);
        const int level = slots_[static_cast<std::size_t>(i)];
        painter.fillRect(inner, QColor(44, 44, 52));
        // The bar rises from the bottom of the cell with the level; warm when full.
        const double bar = inner.height() * level / 255.0;
        painter.fillRect(QRectF(inner.left(), inner.bottom() - bar, inner.width(), bar),
                         QColor(60 + level * 195 / 255, 150 + level * 60 / 255, 40));
        painter.setPen(QColor(150, 150, 160));
        painter.setFont(numberFont_);
        painter.drawText(inner.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                         QString::number(i + 1));
        painter.setPen(level > 160 ? QColor(10, 10, 10) : QColor(235, 235, 235));
        painter.setFont(valueFont_);
        painter.drawText(inner.adjusted(0, 0, -2, 0), Qt::AlignRight | Qt::AlignBottom,
                         QString::number(level));
    }
}

}  // namespace kvt
