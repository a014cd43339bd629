#pragma once

#include "platform/Bytes.h" // TBytes = std::vector<std::uint8_t>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The byte layout of the ZIP records our container writer emits, and a reader
// that finds where one entry's data lies so it can be read in place.

// One entry as the archive's headers describe it.
struct TZipEntryInfo {
    std::string Name;         // plain ASCII, no folders
    std::uint16_t Method = 0; // 0 stored, 8 deflated
    std::uint32_t Crc32 = 0;
    std::uint64_t CompressedSize = 0;
    std::uint64_t Size = 0; // uncompressed
    std::uint64_t LocalHeaderOffset = 0;
    std::time_t ModifiedTime = 0; // written as MS-DOS date/time in local time, like zip tools do
};

// Smallest padding BuildLocalHeader accepts besides 0 (an extra-field header is 4 bytes).
inline constexpr std::size_t MinZipPadding = 4;

// Local file header for AEntry (no data descriptor: sizes and CRC are final).
// A ZIP64 extra field (both sizes) is added when Size or CompressedSize is
// >= 0xFFFFFFFF. With APadding > 0 an extra field of exactly APadding bytes
// (4-byte header included, ID 0xD935, zero content) is added too, so a header
// can fill a given space. APadding must be 0 or in [MinZipPadding, room left
// in the 16-bit extra length], else "ZIP header padding out of range." is
// raised; a name longer than 65535 bytes raises "ZIP entry name too long.".
TBytes BuildLocalHeader(const TZipEntryInfo& AEntry, std::size_t APadding = 0);

// Size of BuildLocalHeader(AEntry, 0).
std::size_t LocalHeaderSize(const TZipEntryInfo& AEntry);

// The central directory (one record per entry, in order; a ZIP64 extra holds
// exactly the fields that overflow) and the end records: ZIP64 end record and
// locator when there are more than 0xFFFF entries or the directory's size or
// offset (ACentralOffset, where these bytes will be written) reaches
// 0xFFFFFFFF, then the classic end record. No archive comment.
TBytes BuildCentralDirectory(const std::vector<TZipEntryInfo>& AEntries,
                             std::uint64_t ACentralOffset);

struct TZipDataRange {
    std::uint64_t DataOffset = 0;     // first byte of the entry's (compressed) data
    std::uint64_t CompressedSize = 0; // from the central directory (ZIP64 aware)
    std::uint64_t Size = 0;
    std::uint32_t Crc32 = 0;
    std::uint16_t Method = 0;
};

// Where the data of entry number AIndex (directory order, from 0) lies in the
// ZIP file APath, from the end record(s), the central directory and the
// entry's local header. Answers nothing when anything about the archive is off
// (records damaged or inconsistent, ranges outside the file, another name than
// AExpectedName, an encrypted entry or one with a data descriptor); raises
// only when the file cannot be opened or read.
[[nodiscard]] std::optional<TZipDataRange> LocateZipEntryData(const std::filesystem::path& APath,
                                                              std::size_t AIndex,
                                                              std::string_view AExpectedName);
