// SPDX-License-Identifier: Apache-2.0
// Tolva6p: creates the window TOLVA6, runs its start-up, then shows it maximised.
#include <QApplication>

#include "application_setup.h"
#include "freed_heap.h"
#include "qt_platform.h"
#include "tolva6/kvtdmx32_library.h"
#include "tolva6_window.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    tolva6::setUpApplication(app);

    tolva6::QtPlatform platform;
    tolva6::Kvtdmx32Library card(platform.programDirectory());
    tolva6::Tolva6Window window(platform, card);
    platform.setWindow(&window);

    // A run-time error during start-up ends the program here, before the window shows.
    window.load();
    if (window.form().ended()) return 0;
    window.showMaximized();
    tolva6::returnFreedHeapLater();
    return QApplication::exec();
}
