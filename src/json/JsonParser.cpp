/*
 * Turns a UTF-8 JSON text into a TJsonValue tree, answering nothing at the first fault. ParseJson
 * resets the budget's flag and runs one TJsonParser, whose ParseDocument reads one value between
 * optional whitespace and then demands the end of the text. ParseValue dispatches on the first
 * byte and recurses through objects and arrays, counting every value against the budget and
 * nesting against MaxJsonDepth. Strings are decoded into the one reused buffer FString, which each
 * caller copies before the next string is read.
 */
#include "json/JsonParser.h"

#include "json/Utf16Text.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace {

// Repeated names would make lookups ambiguous: two readers of one document
// could see different values. Small objects are scanned pair by pair without
// allocating; larger ones are sorted once.
bool HasRepeatedNames(std::span<const TJsonMember> AMembers) {
    // Up to 16 members this costs at most 120 name comparisons (16·15/2); from 17 members on, the
    // names are copied as views and sorted, so any equal pair ends up side by side.
    constexpr std::size_t ScanLimit = 16;
    if (AMembers.size() <= ScanLimit) {
        for (std::size_t Left = 0; Left < AMembers.size(); ++Left) {
            for (std::size_t Right = Left + 1; Right < AMembers.size(); ++Right) {
                if (AMembers[Left].Name() == AMembers[Right].Name()) {
                    return true;
                }
            }
        }
        return false;
    }
    std::vector<std::string_view> Names;
    Names.reserve(AMembers.size());
    for (const TJsonMember& Member : AMembers) {
        Names.push_back(Member.Name());
    }
    std::sort(Names.begin(), Names.end());
    return std::adjacent_find(Names.begin(), Names.end()) != Names.end();
}

// Recursive descent over the bytes of the text. Every routine answers false
// at the first fault; the caller then drops the partial tree. The items and
// members of the arrays and objects being read wait on two shared stacks and
// move into a block of exactly their number when their array or object ends.
class TJsonParser {
public:
    // The budget is held by reference so that Exhausted reaches the caller's own struct.
    TJsonParser(std::string_view AText, TJsonBudget& ABudget) : FText(AText), FBudget(ABudget) {}

    [[nodiscard]] std::optional<TJsonValue> ParseDocument() {
        if (FText.size() > std::numeric_limits<std::uint32_t>::max()) {
            return std::nullopt; // no text or count of a value could be stored
        }
        TJsonValue Result;
        SkipWhitespace();
        if (!ParseValue(Result, 0)) {
            return std::nullopt;
        }
        SkipWhitespace();
        if (!AtEnd()) {
            return std::nullopt;
        }
        return Result;
    }

private:
    std::string_view FText;
    std::size_t FPos = 0;
    TJsonBudget& FBudget;
    // Values begun so far in this parse. Member names are not counted because they are read by
    // ParseString directly, not through ParseValue.
    std::size_t FValues = 0;
    std::vector<TJsonValue> FPendingItems;
    std::vector<TJsonMember> FPendingMembers;
    std::string FString; // the string being decoded

    bool AtEnd() const { return FPos >= FText.size(); }
    char Peek() const { return AtEnd() ? '\0' : FText[FPos]; }

    bool Consume(char AExpected) {
        if (AtEnd() || FText[FPos] != AExpected) {
            return false;
        }
        ++FPos;
        return true;
    }

    void SkipWhitespace() {
        while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) {
            ++FPos;
        }
    }

    [[nodiscard]] bool ParseValue(TJsonValue& AOut, int ADepth) {
        // The count rises before the value is read, so with MaxValues 3 the text [1,2] passes
        // (array, 1, 2) and [1,2,3] fails at its fourth value.
        if (++FValues > FBudget.MaxValues) {
            FBudget.Exhausted = true;
            return false;
        }
        // At the end of the text Peek gives '\0', which falls through to ParseNumber and fails
        // there for want of digits.
        switch (Peek()) {
        case '{':
            // The top-level object or array is at depth 1, so 128 nested arrays are read and a
            // 129th is refused. A refusal for depth does not set Exhausted.
            return ParseObject(AOut, ADepth + 1);
        case '[':
            return ParseArray(AOut, ADepth + 1);
        case '"':
            if (!ParseString()) {
                return false;
            }
            // Copied here because the next string read overwrites FString.
            AOut = TJsonValue::String(FString);
            return true;
        case 't':
            return ParseLiteral("true", TJsonValue::Boolean(true), AOut);
        case 'f':
            return ParseLiteral("false", TJsonValue::Boolean(false), AOut);
        case 'n':
            return ParseLiteral("null", TJsonValue::Null(), AOut);
        default:
            return ParseNumber(AOut);
        }
    }

    [[nodiscard]] bool ParseLiteral(std::string_view AWord, TJsonValue AValue, TJsonValue& AOut) {
        // substr clips at the end of the text, so a cut-off word such as "tru" compares unequal
        // instead of reading past it.
        if (FText.substr(FPos, AWord.size()) != AWord) {
            return false;
        }
        FPos += AWord.size();
        AOut = std::move(AValue);
        return true;
    }

    [[nodiscard]] bool ParseObject(TJsonValue& AOut, int ADepth) {
        if (ADepth > MaxJsonDepth) {
            return false;
        }
        ++FPos; // '{'
        SkipWhitespace();
        // Where this object's members begin on the shared stack. Members of nested objects are
        // pushed above this mark and erased again before their own ParseObject returns, so the
        // range from First holds only this object's members.
        const std::size_t First = FPendingMembers.size();
        if (!Consume('}')) {
            do {
                SkipWhitespace();
                // The Peek check is needed because ParseStringInto skips its first byte as the
                // opening quotation mark without looking at it.
                if (Peek() != '"' || !ParseString()) {
                    return false;
                }
                const std::size_t Index = FPendingMembers.size();
                // The name is copied out of FString now, before ParseValue reads further strings
                // into the same buffer.
                FPendingMembers.emplace_back(FString, TJsonValue());
                SkipWhitespace();
                if (!Consume(':')) {
                    return false;
                }
                SkipWhitespace();
                TJsonValue Value;
                if (!ParseValue(Value, ADepth)) {
                    return false;
                }
                // Looked up again: the stack may have grown meanwhile.
                FPendingMembers[Index].Value = std::move(Value);
                SkipWhitespace();
            } while (Consume(','));
            if (!Consume('}')) {
                return false;
            }
        }
        std::span<TJsonMember> Members(FPendingMembers.begin() + First, FPendingMembers.end());
        if (HasRepeatedNames(Members)) {
            return false;
        }
        // ObjectOf moves the members into a block of exactly their number; the moved-from entries
        // are then erased from the stack.
        AOut = TJsonValue::ObjectOf(Members);
        FPendingMembers.erase(FPendingMembers.begin() + First, FPendingMembers.end());
        return true;
    }

    [[nodiscard]] bool ParseArray(TJsonValue& AOut, int ADepth) {
        if (ADepth > MaxJsonDepth) {
            return false;
        }
        ++FPos; // '['
        SkipWhitespace();
        const std::size_t First = FPendingItems.size();
        if (!Consume(']')) {
            do {
                SkipWhitespace();
                TJsonValue Item;
                if (!ParseValue(Item, ADepth)) {
                    return false;
                }
                FPendingItems.push_back(std::move(Item));
                SkipWhitespace();
            } while (Consume(','));
            if (!Consume(']')) {
                return false;
            }
        }
        // As in ParseObject, nested arrays have already erased their own items, so only this
        // array's items lie from First on.
        AOut = TJsonValue::ArrayOf({FPendingItems.begin() + First, FPendingItems.end()});
        FPendingItems.erase(FPendingItems.begin() + First, FPendingItems.end());
        return true;
    }

    bool ConsumeDigits() {
        const std::size_t Start = FPos;
        while (!AtEnd() && Peek() >= '0' && Peek() <= '9') {
            ++FPos;
        }
        return FPos > Start;
    }

    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?, kept as written.
    [[nodiscard]] bool ParseNumber(TJsonValue& AOut) {
        const std::size_t Start = FPos;
        Consume('-');
        // For [012] this takes the 0 and returns, and ParseArray then finds '1' where it needs ','
        // or ']' and fails.
        if (Consume('0')) {
            // no further digits may follow a leading zero; the caller sees them as junk
        } else if (!ConsumeDigits()) {
            return false;
        }
        if (Consume('.') && !ConsumeDigits()) {
            return false;
        }
        if (Consume('e') || Consume('E')) {
            if (!Consume('+')) {
                Consume('-');
            }
            if (!ConsumeDigits()) {
                return false;
            }
        }
        AOut = TJsonValue::Number(FText.substr(Start, FPos - Start));
        return true;
    }

    [[nodiscard]] bool ParseHex4(char16_t& AUnit) {
        if (FText.size() - FPos < 4) {
            return false;
        }
        AUnit = 0;
        for (int Index = 0; Index < 4; ++Index) {
            const char Digit = FText[FPos++];
            int Value = 0;
            if (Digit >= '0' && Digit <= '9') {
                Value = Digit - '0';
            } else if (Digit >= 'a' && Digit <= 'f') {
                Value = Digit - 'a' + 10;
            } else if (Digit >= 'A' && Digit <= 'F') {
                Value = Digit - 'A' + 10;
            } else {
                return false;
            }
            AUnit = static_cast<char16_t>(AUnit * 16 + Value);
        }
        return true;
    }

    // After "\u": one code unit, or a surrogate pair written as two escapes.
    [[nodiscard]] bool ParseUnicodeEscape(std::string& AOut) {
        char16_t High = 0;
        if (!ParseHex4(High)) {
            return false;
        }
        if (High >= 0xDC00 && High <= 0xDFFF) {
            return false; // a low surrogate without its high half
        }
        if (High < 0xD800 || High > 0xDBFF) {
            AppendUtf8(AOut, High);
            return true;
        }
        char16_t Low = 0;
        if (!Consume('\\') || !Consume('u') || !ParseHex4(Low) || Low < 0xDC00 || Low > 0xDFFF) {
            return false; // a high surrogate without its low half
        }
        AppendUtf8(AOut, 0x10000 + ((char32_t(High) - 0xD800) << 10) + (Low - 0xDC00));
        return true;
    }

    [[nodiscard]] bool ParseEscape(std::string& AOut) {
        if (AtEnd()) {
            return false;
        }
        const char Kind = FText[FPos++];
        switch (Kind) {
        case '"':
        case '\\':
        case '/':
            AOut += Kind;
            return true;
        case 'b':
            AOut += '\b';
            return true;
        case 'f':
            AOut += '\f';
            return true;
        case 'n':
            AOut += '\n';
            return true;
        case 'r':
            AOut += '\r';
            return true;
        case 't':
            AOut += '\t';
            return true;
        case 'u':
            return ParseUnicodeEscape(AOut);
        default:
            return false;
        }
    }

    // Decodes the string at the current position into FString.
    [[nodiscard]] bool ParseString() {
        FString.clear();
        return ParseStringInto(FString);
    }

    [[nodiscard]] bool ParseStringInto(std::string& AOut) {
        ++FPos; // opening quotation mark
        while (!AtEnd()) {
            // Read as unsigned so that bytes of 0x80 and above are not negative and so do not fail
            // the control-character test.
            const auto Byte = static_cast<unsigned char>(FText[FPos]);
            if (Byte == '"') {
                ++FPos;
                return true;
            }
            if (Byte < 0x20) {
                return false; // control characters must be escaped
            }
            if (Byte == '\\') {
                ++FPos;
                if (!ParseEscape(AOut)) {
                    return false;
                }
                continue;
            }
            char32_t CodePoint = 0;
            // Any other byte must begin a well-formed UTF-8 sequence, whose bytes are then copied
            // unchanged; a length of zero rejects the string.
            const std::size_t Length = DecodeUtf8Sequence(FText, FPos, CodePoint);
            if (Length == 0) {
                return false;
            }
            AOut.append(FText.substr(FPos, Length));
            FPos += Length;
        }
        return false; // unterminated
    }
};

} // namespace

std::optional<TJsonValue> ParseJson(std::string_view AText) {
    TJsonBudget Unlimited;
    return ParseJson(AText, Unlimited);
}

std::optional<TJsonValue> ParseJson(std::string_view AText, TJsonBudget& ABudget) {
    // Cleared first so that a budget reused across parses reports only this parse.
    ABudget.Exhausted = false;
    return TJsonParser(AText, ABudget).ParseDocument();
}
