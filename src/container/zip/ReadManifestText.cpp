#include "container/zip/ReadManifestText.h"

#include "container/manifest/ManifestLimits.h"
#include "container/zip/TZipReader.h"
#include "platform/Error.h"

#include <algorithm>

namespace {

// What the payload entry really brings: a recorded size alone is only a
// claim, and a compressed entry's stored bytes are no measure of it either.
std::uint64_t PayloadSizeOf(const TZipReader& AArchive) {
    if (!AArchive.HasEntry(PayloadEntryName))
        return 0;
    const TZipReader::TEntrySizes Sizes = AArchive.EntrySizes(PayloadEntryName);
    return std::min(Sizes.Size, Sizes.CompressedSize);
}

} // namespace

std::string ReadManifestText(const TZipReader& AArchive, std::string_view AName) {
    const std::uint64_t Size = AArchive.EntrySize(AName);
    const std::uint64_t PayloadSize = PayloadSizeOf(AArchive);
    const std::uint64_t Limit = ManifestSizeLimit(PayloadSize);
    if (Size > Limit)
        throw EVarnelError("Manifest entry \"" + std::string(AName) +
                           "\" is too large for its container: " + std::to_string(Size) +
                           " bytes, at most " + std::to_string(Limit) + " beside a payload of " +
                           std::to_string(PayloadSize) + " bytes.");
    std::string Text;
    Text.reserve(static_cast<std::size_t>(Size));
    // The reader stops at the recorded size, so the text never outgrows it.
    AArchive.ReadEntryTo(AName, [&Text](const std::uint8_t* AData, std::size_t ASize) {
        Text.append(reinterpret_cast<const char*>(AData), ASize);
    });
    return Text;
}
