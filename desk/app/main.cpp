// Tolva6p: creates the window TOLVA6, runs its start-up, then shows it maximised.
#include <QApplication>
#include <QFont>
#include <QStyleFactory>

#include "qt_platform.h"
#include "tolva6/kvtdmx32_library.h"
#include "tolva6_window.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("KVT"));
    QCoreApplication::setApplicationName(QStringLiteral("TOLVA6"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.00"));
    QGuiApplication::setDesktopFileName(QStringLiteral("Tolva6p"));
    // The layout's font is not on Linux; these have similar widths.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);

    tolva6::QtPlatform platform;
    tolva6::Kvtdmx32Library card(platform.programDirectory());
    tolva6::Tolva6Window window(platform, card);
    platform.setWindow(&window);

    window.load();
    if (window.form().ended()) return 0;
    window.showMaximized();
    return QApplication::exec();
}
