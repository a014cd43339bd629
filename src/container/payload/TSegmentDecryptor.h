#pragma once

#include "container/payload/TSegmentKeys.h"
#include "crypto/TAesGcmStream.h"

#include <cstdint>
#include <span>

// Authenticates and decrypts one payload segment: one cipher context for the
// segment; Update may be called once with the whole segment or several times
// with consecutive pieces of it.
class TSegmentDecryptor {
public:
    // ATag is the tag the segment must authenticate against.
    TSegmentDecryptor(const TSegmentKeys& AKeys, std::int32_t ASegmentIndex,
                      std::span<const std::uint8_t> ATag);

    // Decrypts ACipher into AOut, which holds at least ACipher.size() bytes.
    // The plaintext is not authentic until Finish returned true.
    void Update(std::span<const std::uint8_t> ACipher, std::uint8_t* AOut);

    // True when the segment authenticated.
    [[nodiscard]] bool Finish();

private:
    TAesGcmStream FStream;
};
