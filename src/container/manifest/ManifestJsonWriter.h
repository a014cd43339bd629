#pragma once

#include "container/manifest/ManifestFields.h"
#include "json/JsonValue.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Writes any manifest record as a JSON object whose members are its fields in
// declaration order: texts as strings (empty ones too), integers as numbers,
// arrays as arrays, records as nested objects, an absent optional record not
// at all.

TJsonValue FieldToJsonValue(const std::string& AText);
TJsonValue FieldToJsonValue(std::int64_t AValue);
TJsonValue FieldToJsonValue(std::int32_t AValue);
template <class T> TJsonValue FieldToJsonValue(const std::vector<T>& AItems);
template <class T> TJsonValue ObjectToJsonValue(const T& ARecord);
template <class T> TJsonValue FieldToJsonValue(const T& ARecord) {
    return ObjectToJsonValue(ARecord);
}

template <class T> TJsonValue FieldToJsonValue(const std::vector<T>& AItems) {
    TJsonValue Array = TJsonValue::Array();
    for (const T& Item : AItems) {
        Array.Append(FieldToJsonValue(Item));
    }
    return Array;
}

template <class T> TJsonValue ObjectToJsonValue(const T& ARecord) {
    TJsonValue Object = TJsonValue::Object();
    auto WriteMember = [&Object]<class F>(const char* AName, const F& AField) {
        if constexpr (IsOptionalField<F>) {
            if (AField.has_value()) {
                Object.Add(AName, FieldToJsonValue(*AField));
            }
        } else {
            Object.Add(AName, FieldToJsonValue(AField));
        }
    };
    VisitFields(ARecord, WriteMember);
    return Object;
}

// Removes, recursively, every member whose value is an empty string or an
// empty array, and a "p2c" (any letter case) whose number is written 0.
// Array elements are never removed; objects emptied by pruning stay. Members
// of AValue itself named in AKeptNames stay even when empty.
void PruneEmptyMembers(TJsonValue& AValue, std::span<const std::string_view> AKeptNames = {});
