/*
 * Refuses compressed container entries whose recorded inflated size is too large, judging only by
 * the sizes TZipReader::EntrySizes reports from the directory; stored entries always pass. Payload
 * entries are bounded relative to their compressed size, metadata entries by a fixed ceiling.
 */
#include "container/zip/CompressedEntryBounds.h"

#include "container/zip/TZipReader.h"
#include "platform/Error.h"

#include <string>

namespace {

// Deflate or bzip2 framing around incompressible bytes costs a little; the
// slack only keeps a re-packed payload of a few tiny segments readable.
std::uint64_t MaxInflatedPayloadSize(std::uint64_t AStoredSize) {
    // Example: 64000 stored bytes allow 64000 + 1000 + 4096 = 69096 inflated bytes.
    return AStoredSize + AStoredSize / 64 + 4096;
}

} // namespace

void CheckCompressedPayloadEntry(const TZipReader& AArchive, std::string_view AName) {
    const TZipReader::TEntrySizes Sizes = AArchive.EntrySizes(AName);
    // An entry exactly at the bound passes; only a larger one throws.
    if (Sizes.Stored || Sizes.Size <= MaxInflatedPayloadSize(Sizes.CompressedSize))
        return;
    throw EVarnelError("The payload entry \"" + std::string(AName) +
                       "\" is compressed and would inflate to " + std::to_string(Sizes.Size) +
                       " bytes from " + std::to_string(Sizes.CompressedSize) +
                       "; encrypted data does not compress, so it is refused.");
}

void CheckCompressedMetadataEntry(const TZipReader& AArchive, std::string_view AName) {
    const TZipReader::TEntrySizes Sizes = AArchive.EntrySizes(AName);
    // Unlike the payload bound, this one does not grow with the compressed size.
    if (Sizes.Stored || Sizes.Size <= MaxCompressedMetadataSize)
        return;
    throw EVarnelError("The metadata entry \"" + std::string(AName) +
                       "\" is compressed and would inflate to " + std::to_string(Sizes.Size) +
                       " bytes; compressed metadata is read only up to " +
                       std::to_string(MaxCompressedMetadataSize) + " bytes.");
}
