#pragma once

#include "container/Progress.h"
#include "platform/Bytes.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Entry names of a container.
inline constexpr std::string_view ManifestEntryName = "0.manifest.json";
inline constexpr std::string_view PayloadEntryName = "0.payload";
inline constexpr std::string_view MetadataEntryName = "0.metadata";

class TTempFile;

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
    // an existing file of that name is untouched. Source files are not deleted.
    static void CreatePackage(const std::filesystem::path& AEncryptedPayloadPath,
                              std::string_view AManifestJSON,
                              const std::filesystem::path& AOutputPath,
                              const std::filesystem::path& AMetadataPath,
                              const TProgressFunction& AProgress = {});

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
                               const TProgressFunction& AProgress = {});
};

// Receives the bytes of an entry piece by piece, in order.
using TEntrySink = std::function<void(const std::uint8_t* AData, std::size_t ASize)>;

// A stored entry's bytes in its archive file, and the CRC-32 they must match.
struct TStoredEntry {
    std::uint64_t Offset = 0;
    std::uint64_t Size = 0;
    std::uint32_t Crc32 = 0;
};

// A ZIP archive opened for reading. Entry names match without regard to ASCII
// letter case and the first entry of a name in the directory wins. Every read
// checks the entry's CRC-32. Failures:
//   entry missing                      -> "The specified file was not found"
//   CRC-32 mismatch, damaged data      -> "Error reading zip file"
//   not a ZIP archive, unreadable file -> a message naming the file and the cause
class TZipReader {
public:
    // Larger entries are refused by ReadEntry unless the caller allows more.
    static constexpr std::uint64_t DefaultMaxInMemorySize = 256ull << 20;

    explicit TZipReader(const std::filesystem::path& AArchivePath);
    ~TZipReader();
    TZipReader(const TZipReader&) = delete;
    TZipReader& operator=(const TZipReader&) = delete;

    bool HasEntry(std::string_view AName) const;

    // Uncompressed size as recorded in the archive's directory (untrusted).
    std::uint64_t EntrySize(std::string_view AName) const;

    // Reads a small entry (the manifest) into memory. An entry whose recorded
    // size exceeds AMaxSize is refused before anything is allocated.
    TBytes ReadEntry(std::string_view AName, std::uint64_t AMaxSize = DefaultMaxInMemorySize) const;

    // Streams an entry to ASink in pieces of at most 1 MiB; the CRC-32 is
    // checked after the last piece, so a sink must not treat the data as
    // trustworthy until this returns.
    void ReadEntryTo(std::string_view AName, const TEntrySink& ASink) const;

    // Streams an entry into AFilePath (created or truncated). On failure the
    // file may hold partial data; it belongs to the caller, who normally
    // passes a TTempFile's path.
    void ExtractEntryToFile(std::string_view AName, const std::filesystem::path& AFilePath) const;

    // Where the bytes of a stored (uncompressed, unencrypted) entry lie in the
    // archive file, so they can be read in place; nothing for any other entry
    // or when the archive's records do not agree with each other. Raises
    // "The specified file was not found" when there is no such entry.
    std::optional<TStoredEntry> StoredEntry(std::string_view AName) const;

    const std::string& ArchivePath() const { return FArchivePath; }

private:
    struct TArchive;
    std::unique_ptr<TArchive> FArchive;
    std::string FArchivePath;

    std::optional<std::uint64_t> LocateEntry(std::string_view AName) const;
    std::uint64_t FindEntry(std::string_view AName) const;
};

// True when the opened archive holds an entry of that name (letter case
// ignored). Kept with the package code: it follows the same name rules.
bool ZipHasEntry(const TZipReader& AArchive, std::string_view AEntryName);
