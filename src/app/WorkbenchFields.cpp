/*
 * Reads and writes workbench edit fields. It converts their Qt text to UTF-8 and hands a view of
 * it to the core's hex, text and integer parsers, which throw on bad input. RequireSuccess turns a
 * false result into an EVarnelError.
 */
#include "app/WorkbenchFields.h"

#include "crypto/Hex.h"
#include "platform/Error.h"

#include <QLineEdit>

namespace {
// The core reads text as UTF-8, so a stray non-ASCII character counts once.
QByteArray Utf8Of(const QLineEdit* AField) {
    return AField->text().toUtf8();
}

std::string_view ViewOf(const QByteArray& AText) {
    // The view points into AText, so each caller keeps its QByteArray in a named local for as long
    // as the view is parsed.
    return {AText.constData(), static_cast<std::size_t>(AText.size())};
}
} // namespace

TBytes ReadHexField(const QLineEdit* AField) {
    const QByteArray Text = Utf8Of(AField);
    return HexToBytes(TrimWhitespace(ViewOf(Text)));
}

TBytes ReadHexOrTextField(const QLineEdit* AField) {
    const QByteArray Text = Utf8Of(AField);
    return ParseHexOrText(ViewOf(Text));
}

std::int32_t ReadIndexField(const QLineEdit* AField) {
    const QByteArray Text = Utf8Of(AField);
    return ParseInt32Text(ViewOf(Text));
}

void WriteHexField(QLineEdit* AField, const TBytes& ABytes) {
    AField->setText(QString::fromStdString(BytesToHex(ABytes)));
}

QString TextOrEmptyMark(const QLineEdit* AField) {
    const QByteArray Text = Utf8Of(AField);
    return TrimWhitespace(ViewOf(Text)).empty() ? QStringLiteral("(empty)") : AField->text();
}

void RequireSuccess(bool ASucceeded, const char* AMessage) {
    if (!ASucceeded)
        throw EVarnelError(AMessage);
}
