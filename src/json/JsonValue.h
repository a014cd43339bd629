#pragma once

// A small JSON value tree of our own. General-purpose libraries do not give
// what the container format needs: object members kept in their written
// order, numbers kept as the exact text they were written with (canonical
// JSON copies them unchanged), and strings as UTF-8 that the writers escape
// per UTF-16 code unit. The parser also rejects repeated member names.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class TJsonKind { jkNull, jkFalse, jkTrue, jkNumber, jkString, jkArray, jkObject };

struct TJsonMember;

class TJsonValue {
public:
    TJsonValue() = default; // null

    static TJsonValue Null();
    static TJsonValue Boolean(bool AValue);
    // ANumberText must be a JSON number; it is stored and written unchanged.
    static TJsonValue Number(std::string ANumberText);
    static TJsonValue Integer(std::int64_t AValue);
    static TJsonValue String(std::string AUtf8Text);
    static TJsonValue Array();
    static TJsonValue Object();

    TJsonKind Kind() const { return FKind; }
    bool IsObject() const { return FKind == TJsonKind::jkObject; }
    bool IsArray() const { return FKind == TJsonKind::jkArray; }
    bool IsString() const { return FKind == TJsonKind::jkString; }
    bool IsNumber() const { return FKind == TJsonKind::jkNumber; }

    // The decoded UTF-8 value of a string, or the written text of a number.
    const std::string& Text() const { return FText; }

    // The number as a whole integer, when it is written as one (no fraction,
    // no exponent) and fits; otherwise nothing.
    [[nodiscard]] std::optional<std::int64_t> AsInteger() const;

    const std::vector<TJsonValue>& Items() const { return FItems; }
    std::vector<TJsonValue>& Items() { return FItems; }
    void Append(TJsonValue AValue);

    const std::vector<TJsonMember>& Members() const { return FMembers; }
    std::vector<TJsonMember>& Members() { return FMembers; }
    void Add(std::string AName, TJsonValue AValue);
    // The first member of that name, or null when there is none.
    const TJsonValue* Find(std::string_view AName) const;
    TJsonValue* Find(std::string_view AName);
    // Removes every member of that name; answers whether one was removed.
    bool Remove(std::string_view AName);

private:
    explicit TJsonValue(TJsonKind AKind);

    TJsonKind FKind = TJsonKind::jkNull;
    std::string FText;
    std::vector<TJsonValue> FItems;
    std::vector<TJsonMember> FMembers;
};

struct TJsonMember {
    std::string Name;
    TJsonValue Value;
};

// Defined here, where TJsonMember is complete: building a value instantiates
// the member vector, which clang does not allow for an incomplete type.
inline TJsonValue::TJsonValue(TJsonKind AKind) : FKind(AKind) {}
inline TJsonValue TJsonValue::Null() {
    return TJsonValue();
}
