/*
 * Thin wrappers that continue a CRC-32 or Adler-32 over a byte span by passing its pointer and
 * length to ISA-L.
 */
#include "container/zip/Checksums.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

std::uint32_t UpdateCrc32(std::uint32_t ACrc, std::span<const std::uint8_t> AData) {
    return crc32_gzip_refl(ACrc, AData.data(), AData.size());
}

std::uint32_t UpdateAdler32(std::uint32_t AAdler, std::span<const std::uint8_t> AData) {
    return isal_adler32(AAdler, AData.data(), AData.size());
}
