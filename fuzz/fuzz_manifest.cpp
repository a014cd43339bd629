// Manifest reader: any text either parses or raises EVarnelError, and what
// parses is written back and read again to the same manifest.

#include "FuzzSupport.h"

#include "container/manifest/TVarnelManifest.h"
#include "platform/Error.h"

#include <optional>

namespace {

std::optional<TVarnelManifest> TryFromJson(const std::string& AJson) {
    try {
        return TVarnelManifest::FromJson(AJson);
    } catch (const EVarnelError&) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
    std::optional<TVarnelManifest> Manifest = TryFromJson(InputText(AData, ASize));
    if (!Manifest)
        return 0;
    // The reader accepts only well-formed UTF-8, so writing cannot fail.
    std::string Written;
    try {
        Written = Manifest->ToJson();
    } catch (const EVarnelError& AError) {
        FuzzFailure(std::string("a parsed manifest cannot be written: ") + AError.what());
    }
    std::optional<TVarnelManifest> ReadBack = TryFromJson(Written);
    if (!ReadBack)
        FuzzFailure("a written manifest cannot be read: " + Written);
    if (!(*ReadBack == *Manifest))
        FuzzFailure("the manifest changed on the way through JSON: " + Written);
    if (ReadBack->ToJson() != Written)
        FuzzFailure("writing is not stable: " + Written);
    return 0;
}
