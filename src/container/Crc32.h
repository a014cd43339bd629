#pragma once

#include <cstdint>
#include <span>

// The ZIP (and zlib) CRC-32 of AData continued from ACrc (0 to start), the
// same value zlib's crc32_z answers. Uses carry-less multiplication where the
// processor has it: zlib's table method is the largest single cost of
// checking a stored payload, about four times slower.
std::uint32_t UpdateCrc32(std::uint32_t ACrc, std::span<const std::uint8_t> AData);
