/*
 * Derives each segment's GCM IV from the base IV and its index alone.
 */
#include "container/payload/TSegmentKeys.h"

#include "crypto/TSha256Stream.h"

TBytes DeriveSegmentIV(const TBytes& ABaseIV, std::int32_t ASegmentIndex) {
    TSha256Stream Hash;
    Hash.Update(ABaseIV.data(), ABaseIV.size());
    // Unsigned so the shifts are well defined for any index: -1 gives FF FF FF FF, 1 gives 01 00
    // 00 00.
    const auto Index = static_cast<std::uint32_t>(ASegmentIndex);
    std::uint8_t IndexBytes[4];
    for (int Shift = 0; Shift < 32; Shift += 8)
        IndexBytes[Shift / 8] = static_cast<std::uint8_t>(Index >> Shift);
    Hash.Update(IndexBytes, sizeof IndexBytes);
    TBytes Digest = Hash.Final();
    // Keeps only the leading IVSize bytes of the digest.
    Digest.resize(TAesGcmStream::IVSize);
    return Digest;
}
