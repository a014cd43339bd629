/*
 * Turns text and integer fields into JSON values for the header's record writer. It also prunes
 * empty members from the finished tree.
 */
#include "container/manifest/ManifestJsonWriter.h"

#include <algorithm>
#include <cctype>

TJsonValue FieldToJsonValue(const std::string& AText) {
    return TJsonValue::String(AText);
}

TJsonValue FieldToJsonValue(std::int64_t AValue) {
    return TJsonValue::Integer(AValue);
}

TJsonValue FieldToJsonValue(std::int32_t AValue) {
    return TJsonValue::Integer(AValue);
}

namespace {

// Only the letters are compared without regard to case; the '2' must match exactly. Both "P2C" and
// "p2c" qualify.
bool IsP2CName(std::string_view AName) {
    return AName.size() == 3 && std::tolower(static_cast<unsigned char>(AName[0])) == 'p' &&
           AName[1] == '2' && std::tolower(static_cast<unsigned char>(AName[2])) == 'c';
}

// A zero p2c is judged by the number's text, so only a value written exactly "0" is dropped.
bool IsPrunable(const TJsonMember& AMember) {
    const TJsonValue& Value = AMember.Value;
    return (Value.IsString() && Value.Text().empty()) ||
           (Value.IsArray() && Value.Items().empty()) ||
           (IsP2CName(AMember.Name()) && Value.IsNumber() && Value.Text() == "0");
}

} // namespace

void PruneEmptyMembers(TJsonValue& AValue, std::span<const std::string_view> AKeptNames) {
    if (AValue.IsObject()) {
        // Removal is decided before recursing into the members. An object that pruning later
        // empties is therefore kept by its parent.
        AValue.RemoveMembersIf([AKeptNames](const TJsonMember& AMember) {
            return IsPrunable(AMember) &&
                   std::ranges::find(AKeptNames, AMember.Name()) == AKeptNames.end();
        });
        for (TJsonMember& Member : AValue.Members()) {
            // The recursive call passes no AKeptNames, so kept names protect only members of the
            // top object, not same-named members deeper down.
            PruneEmptyMembers(Member.Value);
        }
    } else if (AValue.IsArray()) {
        for (TJsonValue& Item : AValue.Items()) {
            PruneEmptyMembers(Item);
        }
    }
}
