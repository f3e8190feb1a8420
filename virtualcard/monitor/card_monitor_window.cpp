// SPDX-License-Identifier: Apache-2.0
// Layout and texts of the monitor window.
#include "card_monitor_window.h"

#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>

#include "channel_grid.h"

namespace kvt {

CardMonitorWindow::CardMonitorWindow(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Virtuelle DMX-Karte"));

    cardBox_ = new QGroupBox(QStringLiteral("Karte"));
    cardBox_->installEventFilter(this);
    auto* form = new QFormLayout(cardBox_);
    base_ = addField(form, "base", QStringLiteral("Basisadresse:"));
    type_ = addField(form, "type", QStringLiteral("Typcode:"));
    output_ = addField(form, "output", QStringLiteral("DMX-Ausgabe:"));
    frames_ = addField(form, "frames", QStringLiteral("Gesendete Frames:"));
    fitCounter();
    firmware_ = addField(form, "firmware", QStringLiteral("Firmware:"));
    parameters_ = addField(form, "parameters", QStringLiteral("Parameterblock (1008–1014):"));

    auto* outputBox = new QGroupBox(QStringLiteral("Netzausgänge"));
    auto* outputLayout = new QVBoxLayout(outputBox);
    outputs_ = new QTableWidget(0, 3);
    outputs_->setHorizontalHeaderLabels(
        {QStringLiteral("Protokoll"), QStringLiteral("Ziel"), QStringLiteral("Zustand")});
    // Targets and error texts are long: wrap them, so they can be read whole.
    outputs_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    outputs_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    outputs_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    outputs_->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    outputs_->setWordWrap(true);
    outputs_->verticalHeader()->hide();
    outputs_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    outputs_->setSelectionMode(QAbstractItemView::NoSelection);
    noOutputs_ =
        new QLabel(QStringLiteral("Keine Netzausgänge: die Karte sendet nur an diesen Monitor."));
    noOutputs_->setWordWrap(true);
    outputLayout->addWidget(noOutputs_);
    outputLayout->addWidget(outputs_);

    auto* side = new QVBoxLayout;
    side->addWidget(cardBox_);
    side->addWidget(outputBox, 1);

    auto* channelBox = new QGroupBox(QStringLiteral("DMX-Kanäle 1–512"));
    auto* channelLayout = new QVBoxLayout(channelBox);
    grid_ = new ChannelGrid;
    grid_->setObjectName(QStringLiteral("channels"));
    channelLayout->addWidget(grid_);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(channelBox, 3);
    layout->addLayout(side, 1);
}

QLabel* CardMonitorWindow::addField(QFormLayout* form, const char* name, const QString& label) {
    auto* value = new QLabel;
    value->setObjectName(QString::fromLatin1(name));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(label, value);
    return value;
}

void CardMonitorWindow::fitCounter() {
    // A label of fixed size takes a new text without asking the window to lay itself out again;
    // the counter changes several times a second. Twelve digits last 700 years at 44 frames/s.
    const QString shown = frames_->text();
    frames_->setMinimumSize(0, 0);
    frames_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    frames_->setText(QString(12, QLatin1Char('0')));
    frames_->setFixedSize(frames_->sizeHint());
    frames_->setText(shown);
}

void CardMonitorWindow::fillCounterBackground() {
    // The counter changes several times a second. A transparent label makes each new count
    // repaint the group box behind it too (its title's layout, its frame image), which costs more
    // than the count itself; an opaque one in the colour the box paints there is redrawn alone.
    const QPoint inside = frames_->geometry().center();
    QImage sample(1, 1, QImage::Format_RGB32);
    cardBox_->render(&sample, QPoint(), QRegion(inside.x(), inside.y(), 1, 1),
                     QWidget::DrawWindowBackground);
    QPalette palette = frames_->palette();
    palette.setColor(QPalette::Window, sample.pixelColor(0, 0));
    frames_->setPalette(palette);
    frames_->setAutoFillBackground(true);
}

void CardMonitorWindow::showEvent(QShowEvent* event) {
    // Laid out now, so the box knows where the counter sits; nothing is painted yet.
    fillCounterBackground();
    QWidget::showEvent(event);
}

bool CardMonitorWindow::eventFilter(QObject* watched, QEvent* event) {
    // The box hears of new colours after the window does: its own change tells the new ones.
    const bool newColours =
        event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange;
    if (watched == cardBox_ && newColours && isVisible()) fillCounterBackground();
    return QWidget::eventFilter(watched, event);
}

void CardMonitorWindow::changeEvent(QEvent* event) {
    const bool newLook =
        event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange;
    if (newLook && frames_ != nullptr) {
        fitCounter();
    }
    QWidget::changeEvent(event);
}

QString CardMonitorWindow::fieldText(const char* name) const {
    const auto* label = findChild<QLabel*>(QString::fromLatin1(name));
    return label != nullptr ? label->text() : QString();
}

namespace {

// QLabel and the window repaint on every setText; an unchanged text must not cost a paint.
void setText(QLabel* label, const QString& text) {
    if (label->text() != text) label->setText(text);
}

}  // namespace

bool CardMonitorWindow::showSnapshot(const CardSnapshot& s,
                                     std::chrono::steady_clock::time_point now) {
    // Texts are made only for what changed since the last look: most looks change nothing.
    const bool first = !shown_.has_value();
    const CardSnapshot* last = first ? nullptr : &*shown_;
    bool changed = first;
    if (first || s.base != last->base) {
        changed = true;
        const QString base = QStringLiteral("0x%1").arg(s.base, 3, 16, QLatin1Char('0'));
        setWindowTitle(QStringLiteral("Virtuelle DMX-Karte – %1").arg(base));
        setText(base_, QStringLiteral("%1 (%2)").arg(base).arg(s.base));
    }
    if (first || s.typeCode != last->typeCode) {
        changed = true;
        setText(type_, QString::number(s.typeCode));
    }
    if (first || s.running != last->running) {
        changed = true;
        setText(output_, s.running ? QStringLiteral("<b style='color:#1a8a1a'>läuft</b>")
                                   : QStringLiteral("<b style='color:#b02020'>gestoppt</b>"));
        // A selectable label paints every new text twice (once more when its document is laid
        // out), and setText drops a selection anyway: the counter can be selected while it
        // stands still.
        frames_->setTextInteractionFlags(s.running ? Qt::NoTextInteraction
                                                   : Qt::TextSelectableByMouse);
    }
    if (frames_->text().isEmpty() ||
        (s.frames != framesShown_ && now - framesShownAt_ >= kCounterInterval)) {
        frames_->setText(QString::number(s.frames));
        framesShown_ = s.frames;
        framesShownAt_ = now;
    }
    if (first || s.firmwareBytes != last->firmwareBytes || s.firmware != last->firmware) {
        changed = true;
        setText(firmware_, QString::fromStdString(firmwareText(s)));
    }
    if (first || s.parameterBlock != last->parameterBlock) {
        changed = true;
        QStringList parameters;
        for (auto p : s.parameterBlock) parameters << QString::number(p);
        setText(parameters_, parameters.join(QLatin1Char(' ')));
    }
    if (grid_->setChannels(s.channels)) changed = true;
    const bool outputsChanged = first || s.outputs != last->outputs;
    if (outputsChanged) {
        changed = true;
        showOutputs(s.outputs);
    }
    if (first) {
        shown_ = s;
    } else {
        // Field by field: copying the outputs' strings on every look is what this saves.
        shown_->base = s.base;
        shown_->typeCode = s.typeCode;
        shown_->running = s.running;
        shown_->firmwareBytes = s.firmwareBytes;
        if (shown_->firmware != s.firmware) shown_->firmware = s.firmware;
        shown_->parameterBlock = s.parameterBlock;
        if (outputsChanged) shown_->outputs = s.outputs;
    }
    return changed;
}

void CardMonitorWindow::showOutputs(const std::vector<OutputInfo>& outputs) {
    const int rows = static_cast<int>(outputs.size());
    if (outputs_->rowCount() != rows) outputs_->setRowCount(rows);
    for (int row = 0; row < rows; ++row) {
        const OutputInfo& o = outputs[static_cast<std::size_t>(row)];
        const QString cells[] = {QString::fromStdString(o.protocol),
                                 QString::fromStdString(o.target),
                                 QString::fromStdString(outputStateText(o.status))};
        for (int column = 0; column < 3; ++column) {
            auto* item = outputs_->item(row, column);
            if (item == nullptr) {
                item = new QTableWidgetItem;
                outputs_->setItem(row, column, item);
            }
            if (item->text() != cells[column]) {
                item->setText(cells[column]);
                item->setToolTip(cells[column]);
            }
        }
    }
    if (noOutputs_->isVisibleTo(this) != outputs.empty()) noOutputs_->setVisible(outputs.empty());
    if (outputs_->isVisibleTo(this) == outputs.empty()) outputs_->setVisible(!outputs.empty());
}

}  // namespace kvt
