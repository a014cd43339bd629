/*
 * Builds the window's fonts at a given pixel size, each with a preferred family first and the
 * system font of the matching kind as the fallback.
 */
#include "app/UiFonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace {
QFont PreferredFont(const QString& AFamily, QFontDatabase::SystemFont AFallback,
                    QFont::StyleHint AHint, int APixelSize) {
    QFont Font(AFamily);
    // The two-entry family list lets Qt use the system family when the preferred one is not
    // installed.
    Font.setFamilies(QStringList{AFamily, QFontDatabase::systemFont(AFallback).family()});
    Font.setStyleHint(AHint);
    Font.setPixelSize(APixelSize);
    return Font;
}
} // namespace

QFont InterfaceFont(int APixelSize) {
    return PreferredFont(QStringLiteral("Segoe UI"), QFontDatabase::GeneralFont, QFont::SansSerif,
                         APixelSize);
}

QFont MonospaceFont(int APixelSize) {
    return PreferredFont(QStringLiteral("Consolas"), QFontDatabase::FixedFont, QFont::Monospace,
                         APixelSize);
}
