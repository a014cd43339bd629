/*
 * Derives a per-segment IV from the base IV and the segment index, and wraps an AES-GCM stream
 * that encrypts or decrypts one segment. Both classes take the DEK, base IV and AAD from
 * TSegmentKeys and differ only in direction. Finish comes after the last Update.
 */
#include "container/payload/SegmentCipher.h"

#include "crypto/TSha256Stream.h"

namespace {

// Failures of a segment's cipher read "Segment Encrypt Init. OpenSSL: ...".
constexpr const char* StreamName = "Segment";

} // namespace

TBytes DeriveSegmentIV(const TBytes& ABaseIV, std::int32_t ASegmentIndex) {
    TSha256Stream Hash;
    Hash.Update(ABaseIV.data(), ABaseIV.size());
    // The index is taken as unsigned so the shifts are defined for any value. It is written least
    // significant byte first: index 1 gives the bytes 01 00 00 00.
    const auto Index = static_cast<std::uint32_t>(ASegmentIndex);
    std::uint8_t IndexBytes[4];
    for (int Shift = 0; Shift < 32; Shift += 8)
        IndexBytes[Shift / 8] = static_cast<std::uint8_t>(Index >> Shift);
    Hash.Update(IndexBytes, sizeof IndexBytes);
    TBytes Digest = Hash.Final();
    // The 32-byte SHA-256 digest is cut down to the GCM IV size.
    Digest.resize(TAesGcmStream::IVSize);
    return Digest;
}

TSegmentEncryptor::TSegmentEncryptor(const TSegmentKeys& AKeys, std::int32_t ASegmentIndex)
    : FStream(TAesGcmStream::Encrypting(AKeys.DEK, DeriveSegmentIV(AKeys.BaseIV, ASegmentIndex),
                                        AKeys.AAD, StreamName)) {}

void TSegmentEncryptor::Update(std::span<const std::uint8_t> APlain, std::uint8_t* AOut) {
    FStream.Update(APlain, AOut);
}

TBytes TSegmentEncryptor::Finish() {
    return FStream.FinishEncryption();
}

TSegmentDecryptor::TSegmentDecryptor(const TSegmentKeys& AKeys, std::int32_t ASegmentIndex,
                                     std::span<const std::uint8_t> ATag)
    : FStream(TAesGcmStream::Decrypting(AKeys.DEK, DeriveSegmentIV(AKeys.BaseIV, ASegmentIndex),
                                        AKeys.AAD, ATag, StreamName)) {}

void TSegmentDecryptor::Update(std::span<const std::uint8_t> ACipher, std::uint8_t* AOut) {
    FStream.Update(ACipher, AOut);
}

bool TSegmentDecryptor::Finish() {
    // False means the tag did not match, and everything Update wrote is not authentic.
    return FStream.FinishDecryption();
}
