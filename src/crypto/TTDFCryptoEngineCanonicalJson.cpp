// RFC 8785 (JCS) canonical form of a JSON text: the signing input of
// manifests and the segments' additional authenticated data.

#include "crypto/TTDFCryptoEngine.h"

#include "platform/Error.h"
#include "json/JsonParser.h"
#include "json/Utf16Text.h"

#include <algorithm>

namespace {

// The canonical text is built straight into the bytes handed out; a manifest's
// can run to tens of megabytes. The member whose value is Omitted is left out.
class TCanonicalOut {
public:
    explicit TCanonicalOut(TBytes& ABytes, const TJsonValue* AOmitted = nullptr)
        : Omitted(AOmitted), FBytes(ABytes) {}
    void operator+=(char AChar) { FBytes.push_back(static_cast<std::uint8_t>(AChar)); }
    void operator+=(std::string_view AText) {
        FBytes.insert(FBytes.end(), AText.begin(), AText.end());
    }

    const TJsonValue* const Omitted;

private:
    TBytes& FBytes;
};

struct TNamedMember {
    std::u16string Name; // UTF-16, because members are ordered by code unit
    const TJsonMember* Member;
};

// Orders two texts by unsigned 16-bit code units; a prefix sorts first.
int CompareCodeUnits(std::u16string_view ALeft, std::u16string_view ARight) {
    const std::size_t Common = std::min(ALeft.size(), ARight.size());
    for (std::size_t Index = 0; Index < Common; ++Index) {
        if (ALeft[Index] != ARight[Index]) {
            return ALeft[Index] < ARight[Index] ? -1 : 1;
        }
    }
    if (ALeft.size() == ARight.size()) {
        return 0;
    }
    return ALeft.size() < ARight.size() ? -1 : 1;
}

bool CompareMemberNames(const TNamedMember& ALeft, const TNamedMember& ARight) {
    return CompareCodeUnits(ALeft.Name, ARight.Name) < 0;
}

// Minimal escaping: only '"', '\' and the controls below U+0020 are escaped;
// everything else, non-ASCII included, is copied as UTF-8. Every escaped code
// unit is ASCII and every byte of a multi-byte UTF-8 sequence is above 0x7F,
// so walking the UTF-8 bytes gives the same text as walking code units.
void QuoteCanonicalString(TCanonicalOut& AOut, std::string_view AUtf8) {
    static constexpr char Digits[] = "0123456789abcdef";
    AOut += '"';
    for (const char Char : AUtf8) {
        const auto Byte = static_cast<unsigned char>(Char);
        switch (Byte) {
        case '\b':
            AOut += "\\b";
            break;
        case '\t':
            AOut += "\\t";
            break;
        case '\n':
            AOut += "\\n";
            break;
        case '\f':
            AOut += "\\f";
            break;
        case '\r':
            AOut += "\\r";
            break;
        case '"':
            AOut += "\\\"";
            break;
        case '\\':
            AOut += "\\\\";
            break;
        default:
            if (Byte < 0x20) {
                AOut += "\\u00";
                AOut += Digits[Byte >> 4];
                AOut += Digits[Byte & 0xF];
            } else {
                AOut += Char;
            }
        }
    }
    AOut += '"';
}

void CanonicalizeJSONValue(TCanonicalOut& AOut, const TJsonValue& AValue);

void CanonicalizeObject(TCanonicalOut& AOut, const TJsonValue& AValue) {
    std::vector<TNamedMember> Sorted;
    Sorted.reserve(AValue.Members().size());
    for (const TJsonMember& Member : AValue.Members()) {
        if (&Member.Value == AOut.Omitted) {
            continue;
        }
        // Parsed names are well-formed UTF-8, so the conversion cannot fail.
        Sorted.push_back(TNamedMember{Utf8ToUtf16(Member.Name()).value(), &Member});
    }
    std::sort(Sorted.begin(), Sorted.end(), CompareMemberNames);
    AOut += '{';
    for (std::size_t Index = 0; Index < Sorted.size(); ++Index) {
        if (Index > 0) {
            AOut += ',';
        }
        QuoteCanonicalString(AOut, Sorted[Index].Member->Name());
        AOut += ':';
        CanonicalizeJSONValue(AOut, Sorted[Index].Member->Value);
    }
    AOut += '}';
}

void CanonicalizeArray(TCanonicalOut& AOut, const TJsonValue& AValue) {
    AOut += '[';
    for (std::size_t Index = 0; Index < AValue.Items().size(); ++Index) {
        if (Index > 0) {
            AOut += ',';
        }
        CanonicalizeJSONValue(AOut, AValue.Items()[Index]);
    }
    AOut += ']';
}

void CanonicalizeJSONValue(TCanonicalOut& AOut, const TJsonValue& AValue) {
    switch (AValue.Kind()) {
    case TJsonKind::jkNull:
        AOut += "null";
        break;
    case TJsonKind::jkFalse:
        AOut += "false";
        break;
    case TJsonKind::jkTrue:
        AOut += "true";
        break;
    case TJsonKind::jkNumber:
        AOut += AValue.Text(); // as written: no re-formatting
        break;
    case TJsonKind::jkString:
        QuoteCanonicalString(AOut, AValue.Text());
        break;
    case TJsonKind::jkArray:
        CanonicalizeArray(AOut, AValue);
        break;
    case TJsonKind::jkObject:
        CanonicalizeObject(AOut, AValue);
        break;
    }
}

} // namespace

TBytes TTDFCryptoEngine::GetCanonicalJSON(const std::string& AJSON) {
    const std::optional<TJsonValue> Parsed = ParseJson(AJSON);
    if (!Parsed) {
        throw EVarnelError("JSON canonicalization failed: invalid JSON.");
    }
    TBytes Canonical;
    Canonical.reserve(AJSON.size());
    TCanonicalOut Out(Canonical);
    CanonicalizeJSONValue(Out, *Parsed);
    return Canonical;
}

TBytes TTDFCryptoEngine::GetCanonicalJSON(const TJsonValue& AValue, std::size_t ASizeHint,
                                          const TJsonValue* AOmitted) {
    TBytes Canonical;
    Canonical.reserve(ASizeHint);
    TCanonicalOut Out(Canonical, AOmitted);
    CanonicalizeJSONValue(Out, AValue);
    return Canonical;
}
