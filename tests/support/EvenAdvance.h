#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QString>

// True when narrow and wide characters of AFont take the same width: the
// font reads as monospace. QFontInfo::fixedPitch trusts the font's own flag,
// which some monospace fonts (Noto Sans Mono) leave unset. For Qt tests only.
inline bool AdvancesEvenly(const QFont& AFont) {
    const QFontMetricsF Metrics(AFont);
    const qreal Wide = Metrics.horizontalAdvance(QLatin1Char('W'));
    for (QChar Character : QStringLiteral("il.m0"))
        if (Metrics.horizontalAdvance(Character) != Wide)
            return false;
    return true;
}
