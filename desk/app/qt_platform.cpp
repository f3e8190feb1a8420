// SPDX-License-Identifier: Apache-2.0
// QtPlatform: the message box is modal, and timers keep ticking in its event loop.
#include "qt_platform.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>

#include "tolva6/desk_texts.h"

namespace tolva6 {

namespace {

QMessageBox::Icon iconOf(MessageStyle style) {
    switch (style) {
        case MessageStyle::Critical:
            return QMessageBox::Critical;
        case MessageStyle::Question:
            return QMessageBox::Question;
        case MessageStyle::Information:
            return QMessageBox::Information;
    }
    // The switch has no default, so a compiler can warn when a style is added without an icon.
    return QMessageBox::NoIcon;
}

}  // namespace

QString QtPlatform::displayText(const std::string& text) {
    QString shown = QString::fromStdString(text);
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

// Returns only when the box is closed. Until then its event loop can run the window's handlers
// while the caller is still inside its own.
void QtPlatform::messageBox(const std::string& text, MessageStyle style, const std::string& title) {
    QWidget* parent = window_ != nullptr && window_->isVisible() ? window_ : nullptr;
    QMessageBox box(iconOf(style), QString::fromStdString(title), displayText(text),
                    QMessageBox::Ok, parent);
    // A "<" in the text is then shown as it is, not read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void QtPlatform::beep() { QApplication::beep(); }

// Pending events, and the handlers they set off, run before this returns.
void QtPlatform::doEvents() { QCoreApplication::processEvents(); }

std::string QtPlatform::programDirectory() const {
    return QCoreApplication::applicationDirPath().toStdString();
}

void QtPlatform::reportRuntimeError(const std::string& line) {
    // Written and flushed first, so the line is out while the box still waits.
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    messageBox(line, MessageStyle::Critical, texts::kRuntimeErrorTitle);
    // exit() does not unwind the stack, so the destructors of main()'s local objects do not run.
    std::exit(EXIT_FAILURE);
}

}  // namespace tolva6
