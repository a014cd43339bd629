#pragma once

#include "crypto/TAesGcmStream.h"
#include "platform/Bytes.h"

#include <cstddef>
#include <cstdint>
#include <span>

// AES-256-GCM of one payload segment. A segment depends only on the DEK, the
// base IV, the AAD and its own index, never on another segment, so segments
// can be processed in any order or on several threads. Each object owns one
// cipher context for one segment; Update may be called once with the whole
// segment or several times with consecutive pieces of it.

inline constexpr std::size_t SegmentTagSize = TAesGcmStream::TagSize;
inline constexpr std::size_t SegmentKeySize = TAesGcmStream::KeySize;

// The IV of segment ASegmentIndex: the first 12 bytes of
// SHA-256(ABaseIV || ASegmentIndex as int32 little-endian).
TBytes DeriveSegmentIV(const TBytes& ABaseIV, std::int32_t ASegmentIndex);

// What every segment of one payload shares.
struct TSegmentKeys {
    const TBytes& DEK;
    const TBytes& BaseIV;
    const TBytes& AAD;
};

class TSegmentEncryptor {
public:
    // Raises "Invalid data encryption key length." unless the DEK holds
    // SegmentKeySize bytes.
    TSegmentEncryptor(const TSegmentKeys& AKeys, std::int32_t ASegmentIndex);

    // Encrypts APlain into AOut, which holds at least APlain.size() bytes.
    void Update(std::span<const std::uint8_t> APlain, std::uint8_t* AOut);

    // Ends the segment and returns its 16-byte tag.
    TBytes Finish();

private:
    TAesGcmStream FStream;
};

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
