#pragma once

#include "crypto/OpenSSLHolders.h"
#include "platform/Bytes.h"

#include <cstddef>
#include <cstdint>
#include <span>

// AES-256-GCM of one payload segment. A segment depends only on the DEK, the
// base IV, the AAD and its own index, never on another segment, so segments
// can be processed in any order or on several threads. Each object owns one
// cipher context for one segment; Update may be called once with the whole
// segment or several times with consecutive pieces of it.

inline constexpr std::size_t SegmentTagSize = 16;
inline constexpr std::size_t SegmentKeySize = 32;

// What every segment of one payload shares.
struct TSegmentKeys {
    const TBytes& DEK;
    const TBytes& BaseIV;
    const TBytes& AAD;
};

class TSegmentEncryptor {
public:
    TSegmentEncryptor(const TSegmentKeys& AKeys, std::int32_t ASegmentIndex);

    // Encrypts APlain into AOut, which holds at least APlain.size() bytes.
    void Update(std::span<const std::uint8_t> APlain, std::uint8_t* AOut);

    // Ends the segment and returns its 16-byte tag.
    TBytes Finish();

private:
    TCipherCtxPtr FContext;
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
    bool Finish();

private:
    TCipherCtxPtr FContext;
};
