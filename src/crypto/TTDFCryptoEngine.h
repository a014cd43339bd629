#pragma once

// The engine's operations are defined in three files named after it, one per
// group, each beside this header in a listing:
//   TTDFCryptoEngineDigests.cpp        SHA256Digest, HMAC_SHA256, DeriveSegmentKey
//   TTDFCryptoEngineCanonicalJson.cpp  GetCanonicalJSON
//   TTDFCryptoEngineAsymmetric.cpp     the public-key operations: key pairs and
//                                      agreement, key wrap and transport,
//                                      signature forms, manifest signatures

#include "crypto/OpenSSLHolders.h"
#include "platform/Bytes.h"

#include <cstddef>
#include <cstdint>
#include <string>

class TOpenSSLCert;
class TJsonValue;

// Class-level cryptographic operations of the container format. Never
// instantiated; holds no state. Each operation creates, uses and frees its own
// OpenSSL objects.
class TTDFCryptoEngine {
public:
    TTDFCryptoEngine() = delete;

    // HMAC-SHA256 (RFC 2104) of AData under AKey; an empty key is a valid key.
    // Raises "HMAC-SHA256 failed. ..." rather than return a MAC OpenSSL refused.
    static TBytes HMAC_SHA256(const TBytes& AKey, const TBytes& AData);

    // HKDF-SHA256(IKM = AMasterDEK, salt = AMasterIV, info = decimal index),
    // as long as AMasterDEK. Raises "HKDF failed. ..." on an OpenSSL failure.
    static TBytes DeriveSegmentKey(const TBytes& AMasterDEK, const TBytes& AMasterIV,
                                   std::int32_t ASegmentIndex);

    // RFC 8785 canonical form of a JSON text, as UTF-8 bytes.
    static TBytes GetCanonicalJSON(const std::string& AJSON);
    // The same of an already parsed value, without reading its text again;
    // ASizeHint, when known, is room reserved for the result (the size of
    // the text the value was read from is a close upper bound). The member
    // whose value is AOmitted, if any, is left out as if it were not there.
    static TBytes GetCanonicalJSON(const TJsonValue& AValue, std::size_t ASizeHint = 0,
                                   const TJsonValue* AOmitted = nullptr);

    // --- Public-key operations. Keys passed in are borrowed; keys returned
    // are owned by the returned holder.

    // A new EC key pair on ACurveName ("P-256", ... or an OpenSSL group name)
    // and its public key as Base64 DER SubjectPublicKeyInfo; null and empty
    // text when generation fails.
    static TPkeyPtr GenerateEphemeralKeyPair(const std::string& ACurveName,
                                             std::string& APublicKeyBase64);
    // Base64 DER SubjectPublicKeyInfo to a key; null when it is not one.
    static TPkeyPtr ImportPublicKeyFromBase64(const std::string& ABase64);
    // Raw ECDH shared secret (x-coordinate, field size). Raises when the
    // agreement fails, so no key is ever derived from an empty secret.
    static TBytes DeriveSharedSecret(EVP_PKEY* APrivKey, EVP_PKEY* APubKey);
    // RFC 3394 AES-256 key wrap of AMasterDEK under SHA-256(ASharedSecret).
    static TBytes EncryptAESKeyWrap(const TBytes& ASharedSecret, const TBytes& AMasterDEK);
    // Inverse of EncryptAESKeyWrap; AWrappingKey is the shared secret.
    static TBytes DecryptAESKeyWrap(const TBytes& AWrappingKey, const TBytes& AWrappedData);
    // The DEK of a certificate access entry: RSA-OAEP for RSA keys, ECDH with
    // the ephemeral key plus key unwrap for EC keys. Empty without a key.
    static TBytes UnwrapKey(const std::string& AWrappedKeyBase64,
                            const std::string& AEphPubKeyBase64, EVP_PKEY* APrivateKey);
    // RSAES-OAEP with SHA-256 and MGF1-SHA-256, empty label.
    static TBytes RSAEncrypt(EVP_PKEY* APKey, const TBytes& AData);
    // Inverse of RSAEncrypt; the plaintext must be a 32-byte key.
    static TBytes RSADecrypt(EVP_PKEY* APKey, const TBytes& AData);
    // DER ECDSA signature to raw r||s of the key's part length and back; RSA
    // signatures pass unchanged; bad input gives an empty array.
    static TBytes DERToRaw(const TBytes& ADER, const TOpenSSLCert& ACert);
    static TBytes RawToDER(const TBytes& ARaw, const TOpenSSLCert& ACert);
    // Base64 raw signature over the canonical form of AJSON; empty text when
    // AJSON is empty or ACert is null.
    static std::string SignManifest(const std::string& AJSON, const TOpenSSLCert* ACert);
    [[nodiscard]] static bool VerifyManifest(const std::string& AManifestJSON,
                                             const std::string& ASigB64, const TOpenSSLCert* ACert);
    [[nodiscard]] static bool InternalVerify(const TBytes& AData, const TBytes& ASig,
                                             const TOpenSSLCert* ACert);
};

// SHA-256 of AData; raises "SHA-256 failed. ..." on an OpenSSL failure.
TBytes SHA256Digest(const TBytes& AData);
