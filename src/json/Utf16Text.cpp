/*
 * Converts strictly between UTF-8 and UTF-16. DecodeUtf8Sequence reads and validates one scalar
 * value at a time, and Utf8ToUtf16 walks a text with it, splitting values above U+FFFF into
 * surrogate pairs. Utf16ToUtf8 recombines pairs and encodes each scalar with AppendUtf8. Both
 * directions reject the whole input at the first malformed piece instead of substituting anything.
 */
#include "json/Utf16Text.h"

namespace {

bool IsContinuation(unsigned char AByte) {
    // Continuation bytes have the bit pattern 10xxxxxx.
    return (AByte & 0xC0) == 0x80;
}

bool IsHighSurrogate(char16_t AUnit) {
    return AUnit >= 0xD800 && AUnit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t AUnit) {
    return AUnit >= 0xDC00 && AUnit <= 0xDFFF;
}

} // namespace

// Precondition: AIndex < AText.size(), because the lead byte is read without a check.
std::size_t DecodeUtf8Sequence(std::string_view AText, std::size_t AIndex, char32_t& ACodePoint) {
    const auto Lead = static_cast<unsigned char>(AText[AIndex]);
    std::size_t Length = 0;
    char32_t Minimum = 0;
    if (Lead < 0x80) {
        ACodePoint = Lead;
        return 1;
    } else if ((Lead & 0xE0) == 0xC0) {
        Length = 2, Minimum = 0x80, ACodePoint = Lead & 0x1F;
    } else if ((Lead & 0xF0) == 0xE0) {
        Length = 3, Minimum = 0x800, ACodePoint = Lead & 0x0F;
    } else if ((Lead & 0xF8) == 0xF0) {
        Length = 4, Minimum = 0x10000, ACodePoint = Lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text yields 0.
    if (AText.size() - AIndex < Length) {
        return 0;
    }
    for (std::size_t Offset = 1; Offset < Length; ++Offset) {
        const auto Byte = static_cast<unsigned char>(AText[AIndex + Offset]);
        if (!IsContinuation(Byte)) {
            return 0;
        }
        // Each continuation byte adds six bits. For E2 82 AC: 0x2, then (0x2<<6)|0x02 = 0x82, then
        // (0x82<<6)|0x2C = 0x20AC.
        ACodePoint = (ACodePoint << 6) | (Byte & 0x3F);
    }
    const bool IsSurrogate = ACodePoint >= 0xD800 && ACodePoint <= 0xDFFF;
    // Minimum rejects overlong forms; for example, C0 80 decodes to 0, which is below 0x80. Leads
    // F5–F7 produce values above 0x10FFFF and are rejected by the second test.
    if (ACodePoint < Minimum || ACodePoint > 0x10FFFF || IsSurrogate) {
        return 0;
    }
    return Length;
}

// Precondition: ACodePoint is at most 0x10FFFF and not a surrogate; nothing here checks it.
void AppendUtf8(std::string& AOut, char32_t ACodePoint) {
    if (ACodePoint < 0x80) {
        AOut += static_cast<char>(ACodePoint);
    } else if (ACodePoint < 0x800) {
        AOut += static_cast<char>(0xC0 | (ACodePoint >> 6));
        AOut += static_cast<char>(0x80 | (ACodePoint & 0x3F));
    } else if (ACodePoint < 0x10000) {
        AOut += static_cast<char>(0xE0 | (ACodePoint >> 12));
        AOut += static_cast<char>(0x80 | ((ACodePoint >> 6) & 0x3F));
        AOut += static_cast<char>(0x80 | (ACodePoint & 0x3F));
    } else {
        AOut += static_cast<char>(0xF0 | (ACodePoint >> 18));
        AOut += static_cast<char>(0x80 | ((ACodePoint >> 12) & 0x3F));
        AOut += static_cast<char>(0x80 | ((ACodePoint >> 6) & 0x3F));
        AOut += static_cast<char>(0x80 | (ACodePoint & 0x3F));
    }
}

std::optional<std::u16string> Utf8ToUtf16(std::string_view AUtf8) {
    std::u16string Result;
    // UTF-16 never needs more units than the UTF-8 has bytes, because a pair comes from four
    // bytes, so this reserve suffices.
    Result.reserve(AUtf8.size());
    for (std::size_t Index = 0; Index < AUtf8.size();) {
        char32_t CodePoint = 0;
        const std::size_t Length = DecodeUtf8Sequence(AUtf8, Index, CodePoint);
        if (Length == 0) {
            return std::nullopt;
        }
        if (CodePoint < 0x10000) {
            Result += static_cast<char16_t>(CodePoint);
        } else {
            // For example, U+10000 becomes 0 after subtracting 0x10000 and yields D800 DC00, while
            // U+10FFFF yields DBFF DFFF.
            CodePoint -= 0x10000;
            Result += static_cast<char16_t>(0xD800 + (CodePoint >> 10));
            Result += static_cast<char16_t>(0xDC00 + (CodePoint & 0x3FF));
        }
        Index += Length;
    }
    return Result;
}

std::optional<std::string> Utf16ToUtf8(std::u16string_view AUtf16) {
    std::string Result;
    // Only a lower bound, since one unit can need up to three bytes.
    Result.reserve(AUtf16.size());
    for (std::size_t Index = 0; Index < AUtf16.size(); ++Index) {
        const char16_t Unit = AUtf16[Index];
        // A high unit followed by a low unit forms a pair, and the low unit is consumed by the
        // pre-increment below.
        if (IsHighSurrogate(Unit) && Index + 1 < AUtf16.size() &&
            IsLowSurrogate(AUtf16[Index + 1])) {
            const char16_t Low = AUtf16[++Index];
            AppendUtf8(Result, 0x10000 + ((char32_t(Unit) - 0xD800) << 10) + (Low - 0xDC00));
        } else if (IsHighSurrogate(Unit) || IsLowSurrogate(Unit)) {
            return std::nullopt;
        } else {
            AppendUtf8(Result, Unit);
        }
    }
    return Result;
}
