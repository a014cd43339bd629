#pragma once

#include "platform/Bytes.h"

#include <cstdint>
#include <string>

// Class-level cryptographic operations of the container format. Never
// instantiated; holds no state. Each operation creates, uses and frees its own
// OpenSSL objects.
class TTDFCryptoEngine {
public:
    TTDFCryptoEngine() = delete;

    // HMAC-SHA256 (RFC 2104) of AData under AKey.
    static TBytes HMAC_SHA256(const TBytes& AKey, const TBytes& AData);

    // HKDF-SHA256(IKM = AMasterDEK, salt = AMasterIV, info = decimal index),
    // as long as AMasterDEK. Raises "HKDF failed. ..." on an OpenSSL failure.
    static TBytes DeriveSegmentKey(const TBytes& AMasterDEK, const TBytes& AMasterIV,
                                   std::int32_t ASegmentIndex);

    // RFC 8785 canonical form of a JSON text, as UTF-8 bytes.
    static TBytes GetCanonicalJSON(const std::string& AJSON);
};

// SHA-256 of AData; raises "SHA-256 failed. ..." on an OpenSSL failure.
TBytes SHA256Digest(const TBytes& AData);
