/*
 * Converts TVarnelManifest to and from its JSON form. ToJson serialises the fields generically,
 * moves the label from the root into "assertions", and prunes empty members. FromJsonValue undoes
 * this: it reads the root fields, then the label from its nested object, and checks the profile
 * last. Every failure raises EVarnelError.
 */
#include "container/manifest/TVarnelManifest.h"

#include "container/manifest/ManifestJsonReader.h"
#include "container/manifest/ManifestJsonWriter.h"
#include "container/manifest/ManifestLimits.h"
#include "platform/Error.h"
#include "json/JsonWriter.h"

#include <algorithm>
#include <cctype>

namespace {

// ranges::equal is false for texts of different lengths, so "varnel-1.0" matches the profile but
// "Varnel-1.0 " does not. The cast to unsigned char keeps tolower's argument in range for bytes
// above 127.
bool SameTextIgnoringAsciiCase(std::string_view ALeft, std::string_view ARight) {
    return std::ranges::equal(ALeft, ARight, [](char ALeftChar, char ARightChar) {
        return std::tolower(static_cast<unsigned char>(ALeftChar)) ==
               std::tolower(static_cast<unsigned char>(ARightChar));
    });
}

} // namespace

std::string TVarnelManifest::ToJson() const {
    TJsonValue Root = ObjectToJsonValue(*this);
    // The generic conversion places oLABEL at the root. It is removed there and added back under
    // "assertions", which makes that member the last one.
    Root.Remove("oLABEL");
    if (!metadata) {
        // Without metadata the member is removed, so the text holds nothing for it.
        Root.Remove("metadata");
    }
    TJsonValue Assertions = TJsonValue::Object();
    Assertions.Add("oLABEL", ObjectToJsonValue(oLABEL));
    Root.Add("assertions", std::move(Assertions));
    // Left out when empty, a member with a default would read back as that
    // default instead of the empty text it holds.
    static constexpr std::string_view MembersWithDefaults[] = {"tdf_spec_version", "c14nAlg"};
    PruneEmptyMembers(Root, MembersWithDefaults);
    // An empty result is the failure the header documents for text fields that are not valid
    // UTF-8.
    std::optional<std::string> Text = WriteCompactAsciiJson(Root);
    if (!Text) {
        throw EVarnelError("Failed to serialize manifest object.");
    }
    return std::move(*Text);
}

TVarnelManifest TVarnelManifest::FromJson(const std::string& AJson) {
    return FromJsonValue(ParseManifestJson(AJson));
}

TVarnelManifest TVarnelManifest::FromJsonValue(std::optional<TJsonValue> ARoot) {
    std::optional<TJsonValue>& Root = ARoot;
    if (!Root) {
        throw EVarnelError("Manifest JSON root is not an object.");
    }
    // Only the label under "assertions" is the label; a stray root member of
    // that name is ignored.
    Root->Remove("oLABEL");
    const TJsonValue* Assertions = TryGetJsonObject(*Root, "assertions");
    const TJsonValue* Label = Assertions ? TryGetJsonObject(*Assertions, "oLABEL") : nullptr;
    if (Label == nullptr) {
        throw EVarnelError("Varnel manifest is missing assertions.oLABEL.");
    }
    TVarnelManifest Result;
    // The root is read with an empty path and the label with "assertions.oLABEL", so an
    // invalid-value error names the member by its path.
    JsonValueToObject(*Root, "", Result);
    JsonValueToObject(*Label, "assertions.oLABEL", Result.oLABEL);
    // The profile is checked only after reading. A text without tdf_spec_version keeps the field's
    // default and therefore passes.
    if (!SameTextIgnoringAsciiCase(Result.tdf_spec_version, VarnelProfile)) {
        throw EVarnelError("Unsupported manifest profile. Expected Varnel-1.0.");
    }
    return Result;
}
