#pragma once

#include <cstdint>
#include <span>

// The two checksums of the container's streams, with the values zlib gives,
// computed with the processor's vector instructions where it has them: with
// zlib's own routines they were the largest single costs of checking and
// restoring a payload (CRC-32 about 0.13 s and Adler-32 about 0.17 s per
// 256 MiB on the test machine, against 0.04 s and 0.03 s).

// The ZIP CRC-32 of AData continued from ACrc (0 to start), as crc32_z.
std::uint32_t UpdateCrc32(std::uint32_t ACrc, std::span<const std::uint8_t> AData);

// The zlib Adler-32 of AData continued from AAdler (1 to start), as adler32_z.
std::uint32_t UpdateAdler32(std::uint32_t AAdler, std::span<const std::uint8_t> AData);
