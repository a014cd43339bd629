#pragma once

#include "platform/Bytes.h"

#include <QString>

#include <cstdint>

class QLineEdit;

// The four kinds of workbench edit field and how each is read or written.
// Reading fails with the conversion's own message ("Hex string must contain
// an even number of characters.", "'...' is not a valid integer value").

// Trimmed text as hexadecimal.
TBytes ReadHexField(const QLineEdit* AField);
// "str:"/"text:" text as UTF-8 bytes, anything else as hexadecimal.
TBytes ReadHexOrTextField(const QLineEdit* AField);
// Trimmed decimal text in the signed 32-bit range.
std::int32_t ReadIndexField(const QLineEdit* AField);
// Replaces the field's text with the upper-case hexadecimal of ABytes.
void WriteHexField(QLineEdit* AField, const TBytes& ABytes);

// The field's text for a log line, or "(empty)" when it holds only whitespace.
QString TextOrEmptyMark(const QLineEdit* AField);

// Turns an operation's false answer into a failure with AMessage.
void RequireSuccess(bool ASucceeded, const char* AMessage);
