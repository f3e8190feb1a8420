// SPDX-License-Identifier: Apache-2.0
// Runs the monitor window for the life of `kvtcard run`, looking at the card as often as it
// changes.
#include "card_monitor.h"

#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QThreadPool>
#include <chrono>
#include <cstdio>

#include "card_monitor_window.h"
#include "kvtcard/card_snapshot.h"
#include "paced_looks.h"

namespace kvt {

namespace {

// Qt sees the program's name only, kvtcard's own options are not Qt's; and the window's place
// when KVTCARD_MONITOR_GEOMETRY gives one (as Qt's -qwindowgeometry takes it: WxH+X+Y, +X+Y).
class QtArguments {
  public:
    explicit QtArguments(char* programName) {
        argv_[argc_++] = programName;
        geometry_ = qgetenv("KVTCARD_MONITOR_GEOMETRY");
        if (!geometry_.isEmpty()) {
            argv_[argc_++] = option_;
            argv_[argc_++] = geometry_.data();
        }
        argv_[argc_] = nullptr;
    }
    int& argc() { return argc_; }
    char** argv() { return argv_; }

  private:
    char option_[18] = "-qwindowgeometry";
    QByteArray geometry_;
    int argc_ = 0;
    char* argv_[4] = {};
};

}  // namespace

void tellNotPlugged(const char* base, const char* detail, char* programName) {
    QtArguments arguments(programName);
    QApplication app(arguments.argc(), arguments.argv());
    QApplication::setApplicationName(QStringLiteral("kvtcard"));
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Virtuelle DMX-Karte"),
                    QStringLiteral("Die virtuelle DMX-Karte bei %1 wurde nicht eingesteckt.")
                        .arg(QString::fromUtf8(base)),
                    QMessageBox::Ok);
    // The card's own words, as it wrote them on stderr.
    box.setInformativeText(QString::fromUtf8(detail));
    box.exec();
}

int showCardMonitor(MonitoredCard& card, int signalFd, char* programName) {
    QtArguments arguments(programName);
    // After its first paint the window draws only a counter and a few cells at a time. Through
    // X shared memory every such paint first waits for the server to answer that it has read the
    // last one: two wake-ups more per paint than sending the few pixels over the socket.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
    QApplication app(arguments.argc(), arguments.argv());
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

    // SIGINT, SIGTERM and SIGHUP end the card as closing the window does, without asking: quit()
    // would ask the window to close, and it asks the user while output runs.
    QSocketNotifier stopSignal(signalFd, QSocketNotifier::Read);
    QObject::connect(&stopSignal, &QSocketNotifier::activated, &app, [] { QApplication::exit(0); });

    window.resize(window.sizeHint());
    window.show();
    return QApplication::exec();
}

}  // namespace kvt
