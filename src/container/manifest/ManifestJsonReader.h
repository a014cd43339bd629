#pragma once

#include "container/manifest/ManifestFields.h"
#include "json/JsonValue.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Fills manifest records from a parsed JSON tree. A member the record does
// not have is ignored; a missing member leaves its field as constructed. A
// known member whose JSON type does not fit its field (or an integer that is
// fractional, exponential or out of range) raises "Manifest member \"<path>\"
// has an invalid value.", so nothing is silently misread.

[[noreturn]] void RaiseInvalidMember(const std::string& APath);

void JsonValueToField(const TJsonValue& AValue, const std::string& APath, std::string& AText);
void JsonValueToField(const TJsonValue& AValue, const std::string& APath, std::int64_t& AValue64);
void JsonValueToField(const TJsonValue& AValue, const std::string& APath, std::int32_t& AValue32);
template <class T>
void JsonValueToField(const TJsonValue& AValue, const std::string& APath, std::vector<T>& AItems);
template <class T>
void JsonValueToObject(const TJsonValue& AValue, const std::string& APath, T& ARecord);
template <class T>
void JsonValueToField(const TJsonValue& AValue, const std::string& APath, T& ARecord) {
    JsonValueToObject(AValue, APath, ARecord);
}

template <class T>
void JsonValueToField(const TJsonValue& AValue, const std::string& APath, std::vector<T>& AItems) {
    if (!AValue.IsArray()) {
        RaiseInvalidMember(APath);
    }
    AItems.clear();
    AItems.reserve(AValue.Items().size());
    for (std::size_t Index = 0; Index < AValue.Items().size(); ++Index) {
        T Item{};
        JsonValueToField(AValue.Items()[Index], APath + "[" + std::to_string(Index) + "]", Item);
        AItems.push_back(std::move(Item));
    }
}

template <class T>
void JsonValueToObject(const TJsonValue& AValue, const std::string& APath, T& ARecord) {
    if (!AValue.IsObject()) {
        RaiseInvalidMember(APath);
    }
    auto ReadMember = [&AValue, &APath]<class F>(const char* AName, F& AField) {
        const TJsonValue* Member = AValue.Find(AName);
        if (Member == nullptr) {
            return;
        }
        const std::string Path = APath.empty() ? AName : APath + "." + AName;
        if constexpr (IsOptionalField<F>) {
            JsonValueToField(*Member, Path, AField.emplace());
        } else {
            JsonValueToField(*Member, Path, AField);
        }
    };
    VisitFields(ARecord, ReadMember);
}

// The member AName of AValue when AValue is an object and that member is an
// object; null otherwise.
const TJsonValue* TryGetJsonObject(const TJsonValue& AValue, std::string_view AName);
