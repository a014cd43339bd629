#pragma once

#include "platform/Progress.h"
#include "platform/TempFile.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// Entry names of a container.
inline constexpr std::string_view ManifestEntryName = "0.manifest.json";
inline constexpr std::string_view PayloadEntryName = "0.payload";
inline constexpr std::string_view MetadataEntryName = "0.metadata";

// Writes containers: a ZIP archive holding the deflated manifest, then the
// stored payload and, optionally, the stored metadata file.
class TVarnelContainer {
public:
    TVarnelContainer() = delete;

    // Writes AOutputPath from the payload file, the manifest text and the
    // optional metadata file (empty path for none). Source files are streamed,
    // copied once, never loaded whole; entries beyond 4 GiB get ZIP64 fields.
    // The archive is built in a temporary file beside AOutputPath and renamed
    // over it only when complete: on failure no partial container is left and
    // an existing file of that name is untouched; AMode says whether such a
    // file may be replaced at all. Source files are not deleted.
    static void CreatePackage(const std::filesystem::path& AEncryptedPayloadPath,
                              std::string_view AManifestJSON,
                              const std::filesystem::path& AOutputPath,
                              const std::filesystem::path& AMetadataPath,
                              const TProgressFunction& AProgress = {},
                              TCommitMode AMode = TCommitMode::Replace);

    // Turns APayloadFile, a temporary file in the folder of AOutputPath that
    // holds the finished payload and nothing else, into the container
    // AOutputPath, committing it there. Where the file system can insert
    // space at the start of a file (ext4, XFS) the manifest goes in front of
    // the payload without moving it; elsewhere the payload is copied once.
    // APayloadCrc32 is the payload's CRC-32.
    static void PackageInPlace(TTempFile& APayloadFile, std::uint32_t APayloadCrc32,
                               std::string_view AManifestJSON,
                               const std::filesystem::path& AOutputPath,
                               const std::filesystem::path& AMetadataPath,
                               const TProgressFunction& AProgress = {},
                               TCommitMode AMode = TCommitMode::Replace);
};
