/*
 * Binds one segment to an AES-GCM encrypting stream under the shared DEK and AAD, with its own
 * derived IV.
 */
#include "container/payload/TSegmentEncryptor.h"

TSegmentEncryptor::TSegmentEncryptor(const TSegmentKeys& AKeys, std::int32_t ASegmentIndex)
    : FStream(TAesGcmStream::Encrypting(AKeys.DEK, DeriveSegmentIV(AKeys.BaseIV, ASegmentIndex),
                                        AKeys.AAD, SegmentStreamName)) {}

void TSegmentEncryptor::Update(std::span<const std::uint8_t> APlain, std::uint8_t* AOut) {
    FStream.Update(APlain, AOut);
}

// This tag is the one a decryptor checks.
TBytes TSegmentEncryptor::Finish() {
    return FStream.FinishEncryption();
}
