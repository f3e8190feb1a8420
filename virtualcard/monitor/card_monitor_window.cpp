// Layout and texts of the monitor window.
#include "card_monitor_window.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>

#include "channel_grid.h"

namespace kvt {

CardMonitorWindow::CardMonitorWindow(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Virtuelle DMX-Karte"));

    auto* cardBox = new QGroupBox(QStringLiteral("Karte"));
    auto* form = new QFormLayout(cardBox);
    base_ = addField(form, "base", QStringLiteral("Basisadresse:"));
    type_ = addField(form, "type", QStringLiteral("Typcode:"));
    output_ = addField(form, "output", QStringLiteral("DMX-Ausgabe:"));
    frames_ = addField(form, "frames", QStringLiteral("Gesendete Frames:"));
    firmware_ = addField(form, "firmware", QStringLiteral("Firmware:"));
    parameters_ = addField(form, "parameters", QStringLiteral("Parameterblock (1008–1014):"));

    auto* outputBox = new QGroupBox(QStringLiteral("Netzausgänge"));
    auto* outputLayout = new QVBoxLayout(outputBox);
    outputs_ = new QTableWidget(0, 3);
    outputs_->setHorizontalHeaderLabels(
        {QStringLiteral("Protokoll"), QStringLiteral("Ziel"), QStringLiteral("Zustand")});
    outputs_->horizontalHeader()->setStretchLastSection(true);
    outputs_->verticalHeader()->hide();
    outputs_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    outputs_->setSelectionMode(QAbstractItemView::NoSelection);
    noOutputs_ =
        new QLabel(QStringLiteral("Keine Netzausgänge: die Karte sendet nur an diesen Monitor."));
    noOutputs_->setWordWrap(true);
    outputLayout->addWidget(noOutputs_);
    outputLayout->addWidget(outputs_);

    auto* side = new QVBoxLayout;
    side->addWidget(cardBox);
    side->addWidget(outputBox, 1);

    auto* channelBox = new QGroupBox(QStringLiteral("DMX-Kanäle 1–512"));
    auto* channelLayout = new QVBoxLayout(channelBox);
    grid_ = new ChannelGrid;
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

QString CardMonitorWindow::fieldText(const char* name) const {
    const auto* label = findChild<QLabel*>(QString::fromLatin1(name));
    return label != nullptr ? label->text() : QString();
}

void CardMonitorWindow::showSnapshot(const CardSnapshot& s) {
    const QString base = QStringLiteral("0x%1").arg(s.base, 3, 16, QLatin1Char('0'));
    setWindowTitle(QStringLiteral("Virtuelle DMX-Karte – %1").arg(base));
    base_->setText(QStringLiteral("%1 (%2)").arg(base).arg(s.base));
    type_->setText(QString::number(s.typeCode));
    output_->setText(s.running ? QStringLiteral("<b style='color:#1a8a1a'>läuft</b>")
                               : QStringLiteral("<b style='color:#b02020'>gestoppt</b>"));
    frames_->setText(QString::number(s.frames));
    QString firmware = QStringLiteral("%1 Bytes").arg(s.firmwareBytes);
    if (s.firmware) {
        firmware += QStringLiteral(" – KVTDMX%1.BIN, Prüfsumme stimmt").arg(s.firmware->model);
    } else if (s.firmwareBytes > 1) {
        firmware += QStringLiteral(" – kein bekanntes Abbild");
    }
    firmware_->setText(firmware);
    QStringList parameters;
    for (auto p : s.parameterBlock) parameters << QString::number(p);
    parameters_->setText(parameters.join(QLatin1Char(' ')));
    grid_->setChannels(s.channels);

    outputs_->setRowCount(static_cast<int>(s.outputs.size()));
    for (int row = 0; row < static_cast<int>(s.outputs.size()); ++row) {
        const OutputInfo& o = s.outputs[static_cast<std::size_t>(row)];
        const QString cells[] = {QString::fromStdString(o.protocol),
                                 QString::fromStdString(o.target),
                                 QString::fromStdString(outputStateText(o.status))};
        for (int column = 0; column < 3; ++column) {
            auto* item = outputs_->item(row, column);
            if (item == nullptr) {
                item = new QTableWidgetItem;
                outputs_->setItem(row, column, item);
            }
            if (item->text() != cells[column]) item->setText(cells[column]);
        }
    }
    noOutputs_->setVisible(s.outputs.empty());
    outputs_->setVisible(!s.outputs.empty());
}

}  // namespace kvt
