// SPDX-License-Identifier: Apache-2.0
// Runs the monitor window for the life of `kvtcard run`, looking at the card as often as it
// changes.
#include "card_monitor.h"

#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QThreadPool>
#include <chrono>
#include <cstdio>

#include "card_monitor_window.h"
#include "kvtcard/card_snapshot.h"
#include "paced_looks.h"

namespace kvt {

int showCardMonitor(MonitoredCard& card, int signalFd, char* programName) {
    // Qt sees the program's name only: kvtcard's own options are not Qt's.
    int qtArgc = 1;
    char* qtArgv[] = {programName, nullptr};
    // After its first paint the window draws only a counter and a few cells at a time. Through
    // X shared memory every such paint first waits for the server to answer that it has read the
    // last one: two wake-ups more per paint than sending the few pixels over the socket.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
    QApplication app(qtArgc, qtArgv);
    QApplication::setApplicationName(QStringLiteral("kvtcard"));
    // Qt spreads image scaling (the style's frames) over a pool of one thread per core; for a
    // window this small that is a set of idle threads and their stacks held for nothing.
    QThreadPool::globalInstance()->setMaxThreadCount(1);

    CardMonitorWindow window;
    PacedLooks looks([&](std::chrono::steady_clock::time_point now) {
        if (card.lost()) {
            QApplication::exit(1);
            return false;
        }
        return window.showSnapshot(card.look(now), now);
    });
    looks.start();

    // SIGINT, SIGTERM and SIGHUP end the card as closing the window does.
    QSocketNotifier stopSignal(signalFd, QSocketNotifier::Read);
    QObject::connect(&stopSignal, &QSocketNotifier::activated, &app, [] { QApplication::quit(); });

    window.resize(1280, 600);
    window.show();
    return QApplication::exec();
}

}  // namespace kvt
