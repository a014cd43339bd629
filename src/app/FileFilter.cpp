/*
 * Converts dialog filters of the form "Description|pattern;pattern" into Qt name filters. Any
 * bracketed pattern list is removed from the description, and the patterns are then rejoined with
 * spaces.
 */
#include "app/FileFilter.h"

#include <QRegularExpression>

namespace {
// "X.509 Certificates (*.pem;*.crt)" -> "X.509 Certificates": the patterns are
// shown once, in Qt's form.
QString WithoutPatternSuffix(const QString& ADescription) {
    // This matches one trailing "(...)" that contains no brackets of its own.
    static const QRegularExpression Suffix(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    QString Result = ADescription;
    Result.remove(Suffix);
    // A description that was nothing but the bracket is kept unchanged.
    return Result.isEmpty() ? ADescription : Result;
}

QString QtPatterns(const QString& APatterns) {
    QStringList Result;
    for (const QString& Pattern : APatterns.split(u';', Qt::SkipEmptyParts))
        Result << (Pattern.trimmed() == QStringLiteral("*.*") ? QStringLiteral("*")
                                                              : Pattern.trimmed());
    return Result.join(u' ');
}
} // namespace

QStringList ToQtNameFilters(const QString& AFilter) {
    const QStringList Parts = AFilter.split(u'|');
    QStringList Result;
    // Entries are read two at a time, so a final description with no patterns after it is dropped.
    for (qsizetype I = 0; I + 1 < Parts.size(); I += 2)
        Result << QStringLiteral("%1 (%2)").arg(WithoutPatternSuffix(Parts[I]),
                                                QtPatterns(Parts[I + 1]));
    return Result;
}
