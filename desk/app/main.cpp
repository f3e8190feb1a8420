// SPDX-License-Identifier: Apache-2.0
// Tolva6p: creates the window TOLVA6, runs its start-up, then shows it maximised, or where Qt's
// own -qwindowgeometry (on X11 also -geometry) puts it.
#include <QApplication>
#include <string_view>

#include "application_setup.h"
#include "freed_heap.h"
#include "qt_platform.h"
#include "tolva6/kvtdmx32_library.h"
#include "tolva6_window.h"

namespace {

// Qt takes its options out of argv, so this is asked before it does.
bool geometryGiven(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        for (const std::string_view option : {"-qwindowgeometry", "-geometry"})
            if (arg == option || (arg.starts_with("-") && arg.substr(1) == option)) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char* argv[]) {
    const bool placed = geometryGiven(argc, argv);
    QApplication app(argc, argv);
    tolva6::setUpApplication(app);

    tolva6::QtPlatform platform;
    tolva6::Kvtdmx32Library card(platform.programDirectory());
    tolva6::Tolva6Window window(platform, card);
    platform.setWindow(&window);

    // A run-time error during start-up ends the program here, before the window shows.
    window.load();
    if (window.form().ended()) return 0;
    // Placed by whoever started it (./run.sh puts it beside the card's monitor): as asked.
    if (placed)
        window.show();
    else
        window.showMaximized();
    tolva6::returnFreedHeapLater();
    return QApplication::exec();
}
