#pragma once

#include <cstdint>
#include <span>

// The two checksums of the container's streams, with the values zlib gives,
// from ISA-L, which picks the processor's vector instructions at run time:
// with zlib's own routines they were among the largest single costs of
// checking and restoring a payload.

// The ZIP CRC-32 of AData continued from ACrc (0 to start), as crc32_z.
std::uint32_t UpdateCrc32(std::uint32_t ACrc, std::span<const std::uint8_t> AData);

// The zlib Adler-32 of AData continued from AAdler (1 to start), as adler32_z.
std::uint32_t UpdateAdler32(std::uint32_t AAdler, std::span<const std::uint8_t> AData);
