// SPDX-License-Identifier: Apache-2.0
// The real message box: modal, OK alone, a carriage return shown as a line break, and timers
// keep ticking while it is open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "qt_platform.h"

namespace tolva6 {
namespace {

TEST(QtPlatformTest, MessageBoxIsModalLetsTimersTickAndBreaksTheLineAtTheReturn) {
    QtPlatform platform;
    int ticks = 0;
    QString shownText;
    QString shownTitle;
    int buttons = 0;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || ticks < 5) return;
        shownText = box->text();
        shownTitle = box->windowTitle();
        buttons = static_cast<int>(box->buttons().size());
        icon = box->icon();
        box->button(QMessageBox::Ok)->click();
    });
    timer.start();
    platform.messageBox("Karten-Adresse =  256\rDMX-Kartentyp =  unbekannt....",
                        MessageStyle::Information, "KVT DMX-512 PC-Karte:  0 Bytes geladen");
    EXPECT_GE(ticks, 5);
    EXPECT_EQ(shownText, "Karten-Adresse =  256\nDMX-Kartentyp =  unbekannt....");
    EXPECT_EQ(shownTitle, "KVT DMX-512 PC-Karte:  0 Bytes geladen");
    EXPECT_EQ(buttons, 1);
    EXPECT_EQ(icon, QMessageBox::Information);
}

}  // namespace
}  // namespace tolva6
