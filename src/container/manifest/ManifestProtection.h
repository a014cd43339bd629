#pragma once

#include "container/manifest/TVarnelManifest.h"
#include "platform/Bytes.h"

#include <string>

class TOpenSSLCert;
class TJsonValue;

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

// Checks the root signature or HMAC of a manifest read from AManifestText;
// raises with the failing check's message.
void VerifyRootIntegrity(const TVarnelManifest& AManifest, const std::string& AManifestText,
                         const TBytes& ADEK, const TBytes& ABaseIV);
// The same with the signing input already built.
void VerifyRootIntegrity(const TVarnelManifest& AManifest, const TBytes& ASigningInput,
                         const TBytes& ADEK, const TBytes& ABaseIV);
