/*
 * Serialises a JSON value tree to compact, pure-ASCII text. WriteCompactAsciiJson starts the
 * recursion in AppendValue, which dispatches on the value's kind and hands arrays and objects to
 * AppendArray and AppendObject. Those two call back into AppendValue for each item or member.
 * Every string, member names included, goes through AppendAsciiJsonString, which converts UTF-8 to
 * UTF-16 code units and escapes them one at a time. A false result anywhere propagates straight
 * up, and WriteCompactAsciiJson then drops the partial text.
 */
#include "json/JsonWriter.h"

#include "json/Utf16Text.h"

namespace {

const char* ShortEscape(char16_t AUnit) {
    switch (AUnit) {
    case u'"':
        return "\\\"";
    case u'\\':
        return "\\\\";
    case u'\b':
        return "\\b";
    case u'\t':
        return "\\t";
    case u'\n':
        return "\\n";
    case u'\f':
        return "\\f";
    case u'\r':
        return "\\r";
    default:
        return nullptr;
    }
}

void AppendUnicodeEscape(std::string& AOut, char16_t AUnit) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    AOut += "\\u";
    for (int Shift = 12; Shift >= 0; Shift -= 4) {
        AOut += Digits[(AUnit >> Shift) & 0xF];
    }
}

// Declared ahead because AppendArray and AppendObject recurse into it.
[[nodiscard]] bool AppendValue(std::string& AOut, const TJsonValue& AValue);

[[nodiscard]] bool AppendArray(std::string& AOut, const TJsonValue& AValue) {
    AOut += '[';
    // First suppresses the comma before the first item, so an empty array writes "[]".
    bool First = true;
    for (const TJsonValue& Item : AValue.Items()) {
        if (!First) {
            AOut += ',';
        }
        First = false;
        if (!AppendValue(AOut, Item)) {
            return false;
        }
    }
    AOut += ']';
    return true;
}

[[nodiscard]] bool AppendObject(std::string& AOut, const TJsonValue& AValue) {
    AOut += '{';
    bool First = true;
    for (const TJsonMember& Member : AValue.Members()) {
        if (!First) {
            AOut += ',';
        }
        First = false;
        if (!AppendAsciiJsonString(AOut, Member.Name())) {
            return false;
        }
        AOut += ':';
        if (!AppendValue(AOut, Member.Value)) {
            return false;
        }
    }
    AOut += '}';
    return true;
}

[[nodiscard]] bool AppendValue(std::string& AOut, const TJsonValue& AValue) {
    switch (AValue.Kind()) {
    case TJsonKind::jkNull:
        AOut += "null";
        return true;
    case TJsonKind::jkFalse:
        AOut += "false";
        return true;
    case TJsonKind::jkTrue:
        AOut += "true";
        return true;
    case TJsonKind::jkNumber:
        // The stored number text is copied verbatim and is not checked here.
        AOut += AValue.Text();
        return true;
    case TJsonKind::jkString:
        return AppendAsciiJsonString(AOut, AValue.Text());
    case TJsonKind::jkArray:
        return AppendArray(AOut, AValue);
    case TJsonKind::jkObject:
        return AppendObject(AOut, AValue);
    }
    // Reached only when Kind holds a value outside the enumerators, which is reported as failure.
    return false;
}

} // namespace

bool AppendAsciiJsonString(std::string& AOut, std::string_view AUtf8) {
    // Converting first means invalid UTF-8 fails before this call appends even the opening quote.
    const std::optional<std::u16string> Units = Utf8ToUtf16(AUtf8);
    if (!Units) {
        return false;
    }
    AOut += '"';
    for (const char16_t Unit : *Units) {
        if (const char* Escape = ShortEscape(Unit)) {
            AOut += Escape;
        } else if (Unit < 0x20 || Unit > 0x7F) {
            AppendUnicodeEscape(AOut, Unit);
        } else {
            AOut += static_cast<char>(Unit);
        }
    }
    AOut += '"';
    return true;
}

std::optional<std::string> WriteCompactAsciiJson(const TJsonValue& AValue) {
    std::string Result;
    // On failure, Result may hold partial text, which is discarded here.
    if (!AppendValue(Result, AValue)) {
        return std::nullopt;
    }
    return Result;
}
