// The monitor window: shows CardSnapshots, nothing more. The card itself lives elsewhere.
#pragma once

#include <QWidget>

#include "kvtcard/card_snapshot.h"

class QLabel;
class QFormLayout;
class QTableWidget;

namespace kvt {

class ChannelGrid;

class CardMonitorWindow final : public QWidget {
  public:
    explicit CardMonitorWindow(QWidget* parent = nullptr);
    void showSnapshot(const CardSnapshot& snapshot);

    // For tests and screenshots: what the window shows now.
    QString fieldText(const char* name) const;
    const ChannelGrid& grid() const { return *grid_; }
    const QTableWidget& outputTable() const { return *outputs_; }

  private:
    QLabel* addField(QFormLayout* form, const char* name, const QString& label);

    ChannelGrid* grid_;
    QTableWidget* outputs_;
    QLabel* noOutputs_;
    QLabel* base_;
    QLabel* type_;
    QLabel* output_;
    QLabel* frames_;
    QLabel* firmware_;
    QLabel* parameters_;
};

}  // namespace kvt
