#pragma once

#include <cstdint>
#include <string_view>

class TZipReader;

// Every writer of the format stores the payload and the metadata as they are;
// a compressed one comes from another ZIP tool and is read too, but only
// within these bounds, checked from the archive's directory before anything
// is inflated. Reading never goes beyond an entry's recorded size.

// Encrypted data does not compress: a compressed payload entry may inflate to
// its stored size plus what a compressor's framing could save, no more.
// Otherwise raises "The payload entry \"<name>\" is compressed and would
// inflate to <size> bytes from <stored size>; encrypted data does not compress,
// so it is refused.".
void CheckCompressedPayloadEntry(const TZipReader& AArchive, std::string_view AName);

// Largest size a compressed metadata entry may inflate to.
inline constexpr std::uint64_t MaxCompressedMetadataSize = 64ull << 20;

// Raises "The metadata entry \"<name>\" is compressed and would inflate to
// <size> bytes; compressed metadata is read only up to 67108864 bytes." for a
// compressed entry above MaxCompressedMetadataSize.
void CheckCompressedMetadataEntry(const TZipReader& AArchive, std::string_view AName);
