// SPDX-License-Identifier: Apache-2.0
// Layout and texts of the monitor window.
#include "card_monitor_window.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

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
    onStop_ = addField(form, "onStop", QStringLiteral("Bei Stopp:"));
    frames_ = addField(form, "frames", QStringLiteral("Gesendete Frames:"));
    fitCounter();
    firmware_ = addField(form, "firmware", QStringLiteral("Firmware:"));
    parameters_ = addField(form, "parameters", QStringLiteral("Parameterblock (1008–1014):"));
    // "32766 Bytes – KVTDMX16.BIN, Prüfsumme stimmt" takes two lines rather than the screen's
    // width.
    firmware_->setWordWrap(true);

    auto* outputBox = new QGroupBox(QStringLiteral("Netzausgänge"));
    auto* outputLayout = new QVBoxLayout(outputBox);
    outputs_ = new QTableWidget(0, 4);
    outputs_->setHorizontalHeaderLabels({QStringLiteral("Protokoll"), QStringLiteral("Ziel"),
                                         QStringLiteral("Zustand"),
                                         QStringLiteral("Schnittstelle")});
    // Targets and error texts are long: wrap them, so they can be read whole.
    outputs_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    outputs_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    outputs_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    outputs_->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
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

    side_ = new QVBoxLayout;
    side_->addWidget(cardBox_);
    side_->addWidget(outputBox, 1);

    channelBox_ = new QGroupBox(QStringLiteral("DMX-Kanäle 1–512"));
    auto* channelLayout = new QVBoxLayout(channelBox_);
    grid_ = new ChannelGrid;
    grid_->setObjectName(QStringLiteral("channels"));
    channelLayout->addWidget(grid_);

    // The channels beside the card where the screen is wide enough, above it where not, and a
    // scroll bar where even that does not fit: nothing of the window is ever off the screen.
    auto* content = new QWidget;
    content_ = new QBoxLayout(QBoxLayout::LeftToRight, content);
    content_->addWidget(channelBox_, 3);
    content_->addLayout(side_, 1);
    scroll_ = new QScrollArea;
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setWidget(content);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll_);
}

int CardMonitorWindow::besideWidth() const {
    const QMargins margins = content_->contentsMargins();
    return margins.left() + margins.right() + channelBox_->minimumSizeHint().width() +
           content_->spacing() + side_->minimumSize().width();
}

QSize CardMonitorWindow::sizeHint() const {
    const QMargins margins = content_->contentsMargins();
    const QSize channels = channelBox_->sizeHint();
    const QSize side = side_->sizeHint();
    const QSize wanted(
        margins.left() + channels.width() + content_->spacing() + side.width() + margins.right(),
        margins.top() + std::max(channels.height(), side.height()) + margins.bottom());
    const QScreen* shownOn = screen();
    if (shownOn == nullptr) return wanted;
    // What the window manager's frame takes: known once the window is shown, else a title bar's
    // worth.
    QSize frame = frameGeometry().size() - geometry().size();
    if (!isVisible() || frame.isEmpty()) frame = QSize(16, 48);
    return wanted.boundedTo(shownOn->availableGeometry().size() - frame);
}

void CardMonitorWindow::resizeEvent(QResizeEvent* event) {
    reflow(event->size().width());
    QWidget::resizeEvent(event);
}

void CardMonitorWindow::reflow(int width) {
    const auto direction =
        width >= besideWidth() ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (content_->direction() != direction) content_->setDirection(direction);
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

void CardMonitorWindow::closeEvent(QCloseEvent* event) {
    // Closing the window unplugs the card: a desk that sends through it would lose it unawares.
    if (shown_ && shown_->running) {
        QMessageBox box(
            QMessageBox::Question, windowTitle(),
            QStringLiteral("Die DMX-Ausgabe der Karte läuft. Wird der Monitor geschlossen, wird "
                           "die Karte gezogen, und Programme wie das Pult verlieren sie."),
            QMessageBox::Close | QMessageBox::Cancel, this);
        box.setDefaultButton(QMessageBox::Cancel);
        // Qt's own button texts are English where no Qt translation is installed.
        box.button(QMessageBox::Close)->setText(QStringLiteral("Schließen"));
        box.button(QMessageBox::Cancel)->setText(QStringLiteral("Abbrechen"));
        if (box.exec() != QMessageBox::Close) {
            event->ignore();
            return;
        }
    }
    event->accept();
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
    if (first || s.onStop != last->onStop) {
        changed = true;
        setText(onStop_, QString::fromUtf8(onStopText(s.onStop)));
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
    // A longer text may no longer fit beside the channels.
    if (changed) reflow(width());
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
        shown_->onStop = s.onStop;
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
        const QString cells[] = {
            QString::fromStdString(o.protocol), QString::fromStdString(o.target),
            QString::fromStdString(outputStateText(o.status)), QString::fromStdString(o.via)};
        for (int column = 0; column < 4; ++column) {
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
