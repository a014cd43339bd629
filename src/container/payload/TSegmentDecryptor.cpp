/*
 * Binds one segment to an AES-GCM decrypting stream, keyed by the shared DEK and AAD, with an IV
 * derived from the base IV and index.
 */
#include "container/payload/TSegmentDecryptor.h"

TSegmentDecryptor::TSegmentDecryptor(const TSegmentKeys& AKeys, std::int32_t ASegmentIndex,
                                     std::span<const std::uint8_t> ATag)
    : FStream(TAesGcmStream::Decrypting(AKeys.DEK, DeriveSegmentIV(AKeys.BaseIV, ASegmentIndex),
                                        AKeys.AAD, ATag, SegmentStreamName)) {}

void TSegmentDecryptor::Update(std::span<const std::uint8_t> ACipher, std::uint8_t* AOut) {
    FStream.Update(ACipher, AOut);
}

// False means the tag did not match, so the plaintext Update wrote must be discarded.
bool TSegmentDecryptor::Finish() {
    return FStream.FinishDecryption();
}
