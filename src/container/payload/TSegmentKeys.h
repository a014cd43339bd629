#pragma once

#include "crypto/TAesGcmStream.h"
#include "platform/Bytes.h"

#include <cstddef>
#include <cstdint>

// AES-256-GCM of the payload's segments (TSegmentEncryptor,
// TSegmentDecryptor). A segment depends only on the DEK, the base IV, the AAD
// and its own index, never on another segment, so segments can be processed
// in any order or on several threads.

inline constexpr std::size_t SegmentTagSize = TAesGcmStream::TagSize;
inline constexpr std::size_t SegmentKeySize = TAesGcmStream::KeySize;

// What every segment of one payload shares.
struct TSegmentKeys {
    const TBytes& DEK;
    const TBytes& BaseIV;
    const TBytes& AAD;
};

// The IV of segment ASegmentIndex: the first 12 bytes of
// SHA-256(ABaseIV || ASegmentIndex as int32 little-endian).
TBytes DeriveSegmentIV(const TBytes& ABaseIV, std::int32_t ASegmentIndex);

// Failures of a segment's cipher read "Segment Encrypt Init. OpenSSL: ...".
inline constexpr const char* SegmentStreamName = "Segment";
