// SPDX-License-Identifier: Apache-2.0
// The real platform of the desk: Qt's modal message box, beep, event processing, program path.
#pragma once

#include <QString>
#include <QWidget>

#include "tolva6/desk_platform.h"

namespace tolva6 {

class QtPlatform final : public DeskPlatform {
  public:
    // Boxes are centred over the window once it shows; before that they appear on their own.
    void setWindow(QWidget* window) { window_ = window; }

    void messageBox(const std::string& text, MessageStyle style, const std::string& title) override;
    void beep() override;
    void doEvents() override;
    std::string programDirectory() const override;
    // Does not return: ends the program with status 1.
    void reportRuntimeError(const std::string& line) override;

    // A carriage return in the desk's texts is a line break on the screen.
    static QString displayText(const std::string& text);

  private:
    QWidget* window_ = nullptr;
};

}  // namespace tolva6
