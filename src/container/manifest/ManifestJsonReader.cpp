/*
 * Converts parsed JSON values into text and integer manifest fields and rejects any type mismatch,
 * naming the member by its dotted path. The header's record templates call these functions for
 * each member a record visits.
 */
#include "container/manifest/ManifestJsonReader.h"

#include "platform/Error.h"

#include <limits>

void RaiseInvalidMember(const std::string& APath) {
    throw EVarnelError("Manifest member \"" + APath + "\" has an invalid value.");
}

void JsonValueToField(const TJsonValue& AValue, const std::string& APath, std::string& AText) {
    if (!AValue.IsString()) {
        RaiseInvalidMember(APath);
    }
    AText = std::string(AValue.Text());
}

// AsInteger decides what counts as an integer. Any value it refuses is reported as an invalid
// member.
void JsonValueToField(const TJsonValue& AValue, const std::string& APath, std::int64_t& AValue64) {
    const std::optional<std::int64_t> Value = AValue.AsInteger();
    if (!Value) {
        RaiseInvalidMember(APath);
    }
    AValue64 = *Value;
}

void JsonValueToField(const TJsonValue& AValue, const std::string& APath, std::int32_t& AValue32) {
    std::int64_t Value = 0;
    JsonValueToField(AValue, APath, Value);
    // The range is checked on the 64-bit value before narrowing, so 3000000000 is refused instead
    // of being cast into an int32.
    if (Value < std::numeric_limits<std::int32_t>::min() ||
        Value > std::numeric_limits<std::int32_t>::max()) {
        RaiseInvalidMember(APath);
    }
    AValue32 = static_cast<std::int32_t>(Value);
}

const TJsonValue* TryGetJsonObject(const TJsonValue& AValue, std::string_view AName) {
    if (!AValue.IsObject()) {
        return nullptr;
    }
    const TJsonValue* Member = AValue.Find(AName);
    // A member that is present but is not an object is treated as absent. Callers can therefore
    // probe for a section without causing a raise.
    return Member != nullptr && Member->IsObject() ? Member : nullptr;
}
