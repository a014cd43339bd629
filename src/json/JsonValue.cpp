#include "json/JsonValue.h"

#include <algorithm>
#include <charconv>
#include <utility>

TJsonValue TJsonValue::Boolean(bool AValue) {
    return TJsonValue(AValue ? TJsonKind::jkTrue : TJsonKind::jkFalse);
}

TJsonValue TJsonValue::Number(std::string ANumberText) {
    TJsonValue Result(TJsonKind::jkNumber);
    Result.FText = std::move(ANumberText);
    return Result;
}

TJsonValue TJsonValue::Integer(std::int64_t AValue) {
    return Number(std::to_string(AValue));
}

TJsonValue TJsonValue::String(std::string AUtf8Text) {
    TJsonValue Result(TJsonKind::jkString);
    Result.FText = std::move(AUtf8Text);
    return Result;
}

TJsonValue TJsonValue::Array() {
    return TJsonValue(TJsonKind::jkArray);
}

TJsonValue TJsonValue::Object() {
    return TJsonValue(TJsonKind::jkObject);
}

std::optional<std::int64_t> TJsonValue::AsInteger() const {
    if (FKind != TJsonKind::jkNumber) {
        return std::nullopt;
    }
    std::int64_t Value = 0;
    const char* Last = FText.data() + FText.size();
    auto [End, Error] = std::from_chars(FText.data(), Last, Value);
    if (Error != std::errc() || End != Last) {
        return std::nullopt; // fraction, exponent or out of range
    }
    return Value;
}

void TJsonValue::Append(TJsonValue AValue) {
    FItems.push_back(std::move(AValue));
}

void TJsonValue::Add(std::string AName, TJsonValue AValue) {
    FMembers.push_back(TJsonMember{std::move(AName), std::move(AValue)});
}

const TJsonValue* TJsonValue::Find(std::string_view AName) const {
    auto Found =
        std::find_if(FMembers.begin(), FMembers.end(),
                     [AName](const TJsonMember& AMember) { return AMember.Name == AName; });
    return Found == FMembers.end() ? nullptr : &Found->Value;
}

TJsonValue* TJsonValue::Find(std::string_view AName) {
    return const_cast<TJsonValue*>(std::as_const(*this).Find(AName));
}

bool TJsonValue::Remove(std::string_view AName) {
    return std::erase_if(FMembers,
                         [AName](const TJsonMember& AMember) { return AMember.Name == AName; }) > 0;
}
