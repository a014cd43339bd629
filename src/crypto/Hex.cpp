/*
 * Parses and formats hex and integer text. Input is trimmed of bytes up to 0x20 and split into
 * UTF-8 characters, so odd counts and bad digits are judged per character; characters are then
 * paired into high and low digits. ParseHexOrText lets a case-insensitive "str:" or "text:" prefix
 * pass the rest through as raw bytes, and errors are thrown as EVarnelError.
 */
#include "crypto/Hex.h"

#include "platform/Error.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

namespace {

[[noreturn]] void RaiseNotAnInteger(std::string_view AText) {
    throw EVarnelError("'" + std::string(AText) + "' is not a valid integer value");
}

bool IsContinuationByte(unsigned char C) {
    return (C & 0xC0) == 0x80;
}

// Splits UTF-8 text into its characters; a malformed byte stands on its own.
std::vector<std::string_view> SplitCharacters(std::string_view AText) {
    // A lead byte of 0xC0 or more takes up to three following continuation bytes; any other byte,
    // a stray continuation byte included, is one character. Example: "A" followed by a two-byte
    // letter is two characters and fails as a bad digit, not as an odd count.
    std::vector<std::string_view> Result;
    std::size_t Start = 0;
    while (Start < AText.size()) {
        std::size_t End = Start + 1;
        if (static_cast<unsigned char>(AText[Start]) >= 0xC0)
            while (End < AText.size() && End - Start < 4 &&
                   IsContinuationByte(static_cast<unsigned char>(AText[End])))
                ++End;
        Result.push_back(AText.substr(Start, End - Start));
        Start = End;
    }
    return Result;
}

int HexDigitValue(std::string_view ACharacter) {
    // A character of more than one byte is never a digit.
    if (ACharacter.size() != 1)
        return -1;
    char C = ACharacter[0];
    if (C >= '0' && C <= '9')
        return C - '0';
    if (C >= 'a' && C <= 'f')
        return C - 'a' + 10;
    if (C >= 'A' && C <= 'F')
        return C - 'A' + 10;
    return -1;
}

bool StartsWithNoCase(std::string_view AText, std::string_view APrefix) {
    return AText.size() >= APrefix.size() &&
           std::equal(APrefix.begin(), APrefix.end(), AText.begin(), [](char A, char B) {
               return std::tolower(static_cast<unsigned char>(A)) ==
                      std::tolower(static_cast<unsigned char>(B));
           });
}

bool IsWhitespace(char C) {
    return static_cast<unsigned char>(C) <= 0x20;
}

} // namespace

TBytes HexToBytes(std::string_view AText) {
    const std::vector<std::string_view> Characters = SplitCharacters(AText);
    // Counted in characters, not bytes; an empty string gives an empty result.
    if (Characters.size() % 2 != 0)
        throw EVarnelError("Hex string must contain an even number of characters.");
    TBytes Result(Characters.size() / 2);
    for (std::size_t I = 0; I < Result.size(); ++I) {
        std::string_view High = Characters[2 * I], Low = Characters[2 * I + 1];
        int HighValue = HexDigitValue(High), LowValue = HexDigitValue(Low);
        if (HighValue < 0 || LowValue < 0)
            RaiseNotAnInteger("$" + std::string(High) + std::string(Low));
        Result[I] = static_cast<std::uint8_t>(HighValue * 16 + LowValue);
    }
    return Result;
}

std::string BytesToHex(const TBytes& ABytes) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string Result;
    Result.reserve(ABytes.size() * 2);
    for (std::uint8_t B : ABytes) {
        Result += Digits[B >> 4];
        Result += Digits[B & 0x0F];
    }
    return Result;
}

TBytes ParseHexOrText(std::string_view AText) {
    // Prefixes are matched after trimming, and only the prefix is removed from what is passed on.
    std::string_view Text = TrimWhitespace(AText);
    for (std::string_view Prefix : {std::string_view("str:"), std::string_view("text:")})
        if (StartsWithNoCase(Text, Prefix))
            return BytesOf(Text.substr(Prefix.size()));
    return HexToBytes(Text);
}

bool BytesEqual(const TBytes& A, const TBytes& B) {
    return A == B;
}

std::string_view TrimWhitespace(std::string_view AText) {
    while (!AText.empty() && IsWhitespace(AText.front()))
        AText.remove_prefix(1);
    while (!AText.empty() && IsWhitespace(AText.back()))
        AText.remove_suffix(1);
    return AText;
}

std::int32_t ParseInt32Text(std::string_view AText) {
    std::string_view Text = TrimWhitespace(AText);
    // from_chars takes a "-" but no "+"; "+-1" must still be refused.
    std::string_view Digits = Text;
    // Only one leading plus is stripped, so "+5" gives 5 and "++5" fails in from_chars.
    if (!Digits.empty() && Digits.front() == '+')
        Digits.remove_prefix(1);
    if (Digits.size() != Text.size() && !Digits.empty() && Digits.front() == '-')
        RaiseNotAnInteger(Text);
    std::int32_t Value = 0;
    auto [End, Error] = std::from_chars(Digits.data(), Digits.data() + Digits.size(), Value);
    // Empty text, values outside 32 bits and trailing characters all fail here; example: "12a"
    // stops before "a".
    if (Error != std::errc() || End != Digits.data() + Digits.size())
        RaiseNotAnInteger(Text);
    return Value;
}
