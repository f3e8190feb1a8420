// SPDX-License-Identifier: Apache-2.0
// The version record as Qt keeps it, the font mapping and the widget style.
#include "application_setup.h"

#include <QApplication>
#include <QFont>
#include <QStyleFactory>

#include "kvt/version.h"

namespace tolva6 {

void setUpApplication(QApplication& app) {
    QCoreApplication::setOrganizationName(QStringLiteral("KVT"));
    QCoreApplication::setApplicationName(QStringLiteral("TOLVA6"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kvt::kProjectVersion));
    QGuiApplication::setDesktopFileName(QStringLiteral("Tolva6p"));
    // The layout's font is not on Linux; Liberation Sans has the widths of its Windows
    // neighbours, DejaVu Sans is the fallback.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    // One look on every desktop, and one that honours the controls' colours.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
}

}  // namespace tolva6
