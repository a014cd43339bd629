#pragma once

#include <optional>
#include <string>
#include <string_view>

// Texts are UTF-8 in memory, but JSON escaping and member ordering work on
// UTF-16 code units. These conversions are strict: they never invent or drop
// characters.

// The UTF-16 code units of a UTF-8 text, or nothing when the text is not
// well-formed UTF-8 (overlong forms, encoded surrogates, values above
// U+10FFFF, truncated sequences).
[[nodiscard]] std::optional<std::u16string> Utf8ToUtf16(std::string_view AUtf8);

// The UTF-8 form of UTF-16 code units, or nothing when they hold a lone
// surrogate.
[[nodiscard]] std::optional<std::string> Utf16ToUtf8(std::u16string_view AUtf16);

// Appends one Unicode scalar value (not a surrogate) as UTF-8.
void AppendUtf8(std::string& AOut, char32_t ACodePoint);

// Length of the well-formed UTF-8 sequence starting at AText[AIndex] and its
// value, or 0 when the bytes there do not form one.
std::size_t DecodeUtf8Sequence(std::string_view AText, std::size_t AIndex, char32_t& ACodePoint);
