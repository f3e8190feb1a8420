// Paints all 512 cells in one widget: cheap enough to repaint 25 times a second.
#include "channel_grid.h"

#include <QFontMetricsF>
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
}

void ChannelGrid::setChannels(const DmxFrame& channels) {
    if (channels == slots_) return;
    slots_ = channels;
    update();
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

QSize ChannelGrid::sizeHint() const { return {kColumns * kCellWidth, kRows * kCellHeight}; }

void ChannelGrid::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(24, 24, 28));
    const double w = static_cast<double>(width()) / kColumns;
    const double h = static_cast<double>(height()) / kRows;
    QFont small = font();
    small.setPixelSize(std::max(7, static_cast<int>(h * 0.3)));
    const QFont value = valueFont(font(), QSizeF(w, h));

    for (int i = 0; i < static_cast<int>(kDmxSlots); ++i) {
        const QRectF cell((i % kColumns) * w, (i / kColumns) * h, w, h);
        const QRectF inner = cell.adjusted(1, 1, -1, -1);
        const int level = slots_[static_cast<std::size_t>(i)];
        painter.fillRect(inner, QColor(44, 44, 52));
        // The bar rises from the bottom of the cell with the level; warm when full.
        const double bar = inner.height() * level / 255.0;
        painter.fillRect(QRectF(inner.left(), inner.bottom() - bar, inner.width(), bar),
                         QColor(60 + level * 195 / 255, 150 + level * 60 / 255, 40));
        painter.setPen(QColor(150, 150, 160));
        painter.setFont(small);
        painter.drawText(inner.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                         QString::number(i + 1));
        painter.setPen(level > 160 ? QColor(10, 10, 10) : QColor(235, 235, 235));
        painter.setFont(value);
        painter.drawText(inner.adjusted(0, 0, -2, 0), Qt::AlignRight | Qt::AlignBottom,
                         QString::number(level));
    }
}

}  // namespace kvt
