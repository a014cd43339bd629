#pragma once

#include "platform/Bytes.h"

#include <cstdint>
#include <string>
#include <string_view>

// Conversions shared by the workbench, the validation run and the command line.
// Text is UTF-8; "characters" are code points, so a stray non-ASCII character
// counts once, as it does on screen.

// Hexadecimal text (either case, already trimmed) to bytes. Raises
// "Hex string must contain an even number of characters." for an odd length
// and "'$XY' is not a valid integer value" for the first pair XY that is not
// two hexadecimal digits.
TBytes HexToBytes(std::string_view AText);

// Two upper-case hexadecimal digits per byte, no separators.
std::string BytesToHex(const TBytes& ABytes);

// Trimmed text; "str:" or "text:" (any case) selects the UTF-8 bytes of the
// rest, anything else is read as hexadecimal.
TBytes ParseHexOrText(std::string_view AText);

bool BytesEqual(const TBytes& A, const TBytes& B);

// Removes every character up to U+0020 from both ends.
std::string_view TrimWhitespace(std::string_view AText);

// Trimmed decimal text with an optional "+" or "-" in the signed 32-bit range;
// raises "'<trimmed text>' is not a valid integer value" otherwise.
std::int32_t ParseInt32Text(std::string_view AText);
