#include "platform/DisplayText.h"

#include <cstdint>
#include <optional>

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

// Writes ADigits hex digits, most significant first; bits of AValue above them are dropped.
void AppendHex(std::string& AOut, std::uint32_t AValue, int ADigits) {
    for (int Shift = (ADigits - 1) * 4; Shift >= 0; Shift -= 4)
        AOut += HexDigits[(AValue >> Shift) & 0xF];
}

// Code points outside C0/DEL that still break a line or change how the rest
// of it is laid out.
bool IsInvisibleLayoutControl(std::uint32_t ACode) {
    return (ACode >= 0x80 && ACode <= 0x9F) ||     // C1 controls (CSI, OSC ...)
           ACode == 0x061C ||                      // Arabic letter mark
           ACode == 0x200E || ACode == 0x200F ||   // left-to-right / right-to-left marks
           ACode == 0x2028 || ACode == 0x2029 ||   // line and paragraph separators
           (ACode >= 0x202A && ACode <= 0x202E) || // embeddings and overrides
           (ACode >= 0x2066 && ACode <= 0x2069);   // isolates
}

struct TDecoded {
    std::uint32_t Code;
    std::size_t Length;
};

// One well-formed UTF-8 sequence at the start of AText (no overlong forms,
// no surrogates, nothing above U+10FFFF).
std::optional<TDecoded> DecodeUtf8(std::string_view AText) {
    const auto Byte = [&](std::size_t I) { return static_cast<unsigned char>(AText[I]); };
    const unsigned char Lead = Byte(0);
    std::size_t Length = 0;
    std::uint32_t Code = 0, Minimum = 0;
    // Starting at 0xC2 excludes overlong two-byte forms up front, and stopping at 0xF4 excludes
    // most values above U+10FFFF. Minimum still catches overlong longer forms such as E0 80 80.
    if (Lead >= 0xC2 && Lead <= 0xDF) {
        Length = 2, Code = Lead & 0x1F, Minimum = 0x80;
    } else if (Lead >= 0xE0 && Lead <= 0xEF) {
        Length = 3, Code = Lead & 0x0F, Minimum = 0x800;
    } else if (Lead >= 0xF0 && Lead <= 0xF4) {
        Length = 4, Code = Lead & 0x07, Minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    // Precondition: AText is not empty, because Byte(0) is read unchecked; the caller's loop
    // guarantees this.
    if (AText.size() < Length)
        return std::nullopt;
    for (std::size_t I = 1; I < Length; ++I) {
        if ((Byte(I) & 0xC0) != 0x80)
            return std::nullopt;
        Code = (Code << 6) | (Byte(I) & 0x3F);
    }
    if (Code < Minimum || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF))
        return std::nullopt;
    return TDecoded{Code, Length};
}

} // namespace

std::string EscapeControlCharacters(std::string_view AText) {
    std::string Out;
    Out.reserve(AText.size());
    while (!AText.empty()) {
        const unsigned char Lead = static_cast<unsigned char>(AText.front());
        std::size_t Used = 1;
        if (Lead == '\n') {
            Out += "\\n";
        } else if (Lead == '\r') {
            Out += "\\r";
        } else if (Lead == '\t') {
            Out += "\\t";
        } else if (Lead < 0x20 || Lead == 0x7F) {
            Out += "\\x";
            AppendHex(Out, Lead, 2);
        } else if (Lead < 0x80) {
            Out += static_cast<char>(Lead);
        } else if (std::optional<TDecoded> Decoded = DecodeUtf8(AText)) {
            Used = Decoded->Length;
            if (IsInvisibleLayoutControl(Decoded->Code)) {
                Out += "\\u";
                // Every code the filter selects fits in four hex digits.
                AppendHex(Out, Decoded->Code, 4);
            } else {
                Out.append(AText.substr(0, Used));
            }
        } else {
            Out += "\\x";
            AppendHex(Out, Lead, 2);
        }
        // Used is at least 1, so every round shortens AText and the loop ends.
        AText.remove_prefix(Used);
    }
    return Out;
}
