#pragma once

#include "platform/Bytes.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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

    // The recorded sizes of an entry: inflated (untrusted until read) and as
    // it lies in the archive, and whether it is stored as is.
    struct TEntrySizes {
        std::uint64_t Size = 0;
        std::uint64_t CompressedSize = 0;
        bool Stored = false;
    };
    TEntrySizes EntrySizes(std::string_view AName) const;

    // Reads a small entry into memory. An entry whose recorded size exceeds
    // AMaxSize is refused before anything is allocated. The manifest has its
    // own reader with a tighter limit (ReadManifestText).
    TBytes ReadEntry(std::string_view AName, std::uint64_t AMaxSize = DefaultMaxInMemorySize) const;

    // Streams an entry to ASink in pieces of at most 1 MiB; the CRC-32 is
    // checked after the last piece, so a sink must not treat the data as
    // trustworthy until this returns.
    void ReadEntryTo(std::string_view AName, const TEntrySink& ASink) const;

    // Streams an entry into AFilePath (created or truncated). On failure the
    // file may hold partial data; it belongs to the caller. Failures to write
    // raise "Cannot write "<AFilePath>": <system error text>".
    void ExtractEntryToFile(std::string_view AName, const std::filesystem::path& AFilePath) const;

    // Where the bytes of a stored (uncompressed, unencrypted) entry lie in the
    // archive file, so they can be read in place; nothing for any other entry
    // or when the archive's records do not agree with each other. Raises
    // "The specified file was not found" when there is no such entry.
    [[nodiscard]] std::optional<TStoredEntry> StoredEntry(std::string_view AName) const;

    const std::string& ArchivePath() const { return FArchivePath; }

private:
    struct TArchive;
    std::unique_ptr<TArchive> FArchive;
    std::string FArchivePath;

    [[nodiscard]] std::optional<std::uint64_t> LocateEntry(std::string_view AName) const;
    std::uint64_t FindEntry(std::string_view AName) const;
};

// True when the opened archive holds an entry of that name (letter case
// ignored).
bool ZipHasEntry(const TZipReader& AArchive, std::string_view AEntryName);
