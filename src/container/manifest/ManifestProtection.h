#pragma once

#include "container/manifest/TVarnelManifest.h"
#include "crypto/TCertLoader.h"
#include "platform/Bytes.h"

#include <string>

class TOpenSSLCert;
class TJsonValue;

// How the root of a manifest is protected. The one place that decides it, so
// that decryption, inspection and the window never disagree: "HS256" in any
// letter case is the HMAC, every other value a certificate signature.
enum class TRootProtection { rpHMAC, rpSignature };
TRootProtection RootProtectionOf(const TRootSignature& ASignature);

// Base64 of the SHA-256 of AData.
std::string HashBytesBase64(const TBytes& AData);

// The bytes a root signature or HMAC covers: the manifest text with
// "rootSignature"."sig" removed, in canonical JSON. Raises "Manifest JSON root
// is not an object." for any other root.
TBytes BuildSigningInput(const std::string& AManifestJSON);

// The same of a parsed manifest root object; ATextSize is the size of its
// text, the room reserved for the result.
TBytes SigningInputOf(const TJsonValue& ARoot, std::size_t ATextSize);

// A manifest read for decryption together with its signing input, both from
// one parse; the text is released as soon as it is parsed, so a large
// manifest is held once as text or tree and once as the result. Raises what
// TVarnelManifest::FromJson raises.
struct TProtectedManifest {
    TVarnelManifest Manifest;
    TBytes SigningInput;
};
TProtectedManifest ReadProtectedManifest(std::string AManifestText);

// HS256 root value: HMAC-SHA256 of the signing input under the DEK's subkey
// at index -2, in Base64.
std::string ComputeRootHMAC(const TBytes& ASigningInput, const TBytes& ADEK, const TBytes& ABaseIV);

// Sender signature of the signing input: Base64 of the raw signature.
std::string SignManifestInput(const TBytes& ASigningInput, const TOpenSSLCert& ACert);

// Checks a certificate root signature over ASigningInput with the certificate
// in "x5c" and answers that certificate; raises with the failing check's
// message. Needs no key: anyone can check who signed.
TOpenSSLCertPtr VerifyRootSignature(const TRootSignature& ASignature, const TBytes& ASigningInput);

// Checks the root signature or HMAC of a manifest read from AManifestText;
// raises with the failing check's message. Answers the signer's certificate,
// or nothing for the HMAC.
TOpenSSLCertPtr VerifyRootIntegrity(const TVarnelManifest& AManifest,
                                    const std::string& AManifestText, const TBytes& ADEK,
                                    const TBytes& ABaseIV);
// The same with the signing input already built.
TOpenSSLCertPtr VerifyRootIntegrity(const TVarnelManifest& AManifest, const TBytes& ASigningInput,
                                    const TBytes& ADEK, const TBytes& ABaseIV);
