#include "container/manifest/ManifestProtection.h"

#include "container/manifest/TVarnelManifest.h"
#include "crypto/Base64.h"
#include "crypto/TCertLoader.h"
#include "crypto/TOpenSSLCert.h"
#include "crypto/TTDFCryptoEngine.h"
#include "platform/Error.h"
#include "platform/TextCompare.h"
#include "json/JsonParser.h"
#include "json/JsonWriter.h"

namespace {

// Index of the root integrity subkey; segment keys never use negative indexes.
constexpr std::int32_t RootIntegrityKeyIndex = -2;

} // namespace

std::string HashBytesBase64(const TBytes& AData) {
    return BytesToBase64(SHA256Digest(AData));
}

TRootProtection RootProtectionOf(const TRootSignature& ASignature) {
    return SameTextIgnoringCase(ASignature.alg, "HS256") ? TRootProtection::rpHMAC
                                                         : TRootProtection::rpSignature;
}

TBytes BuildSigningInput(const std::string& AManifestJSON) {
    std::optional<TJsonValue> Root = ParseJson(AManifestJSON);
    if (!Root || !Root->IsObject())
        throw EVarnelError("Manifest JSON root is not an object.");
    if (TJsonValue* Signature = Root->Find("rootSignature"); Signature && Signature->IsObject())
        Signature->Remove("sig");
    std::optional<std::string> Text = WriteCompactAsciiJson(*Root);
    if (!Text)
        throw EVarnelError("Manifest JSON root is not an object.");
    return TTDFCryptoEngine::GetCanonicalJSON(*Text);
}

std::string ComputeRootHMAC(const TBytes& ASigningInput, const TBytes& ADEK,
                            const TBytes& ABaseIV) {
    TSecretBytes Key(TTDFCryptoEngine::DeriveSegmentKey(ADEK, ABaseIV, RootIntegrityKeyIndex));
    return BytesToBase64(TTDFCryptoEngine::HMAC_SHA256(Key.get(), ASigningInput));
}

std::string SignManifestInput(const TBytes& ASigningInput, const TOpenSSLCert& ACert) {
    TBytes Signature = ACert.SignData(ASigningInput);
    return BytesToBase64(TTDFCryptoEngine::DERToRaw(Signature, ACert));
}

TOpenSSLCertPtr VerifyRootSignature(const TRootSignature& ASignature, const TBytes& ASigningInput) {
    if (ASignature.x5c.empty())
        throw EVarnelError(
            "Root signature uses a certificate algorithm but no signing certificate is present.");
    TOpenSSLCertPtr Cert = TCertLoader::LoadFromBase64(ASignature.x5c);
    if (!ASignature.kid.empty() && !SameTextIgnoringCase(ASignature.kid, Cert->GetCertificateID()))
        throw EVarnelError("Root signature kid does not match x5c certificate.");
    TBytes DER = TTDFCryptoEngine::RawToDER(Base64ToBytes(ASignature.sig), *Cert);
    if (!Cert->VerifyData(ASigningInput, DER))
        throw EVarnelError("Root signature validation failed.");
    return Cert;
}

TOpenSSLCertPtr VerifyRootIntegrity(const TVarnelManifest& AManifest,
                                    const std::string& AManifestText, const TBytes& ADEK,
                                    const TBytes& ABaseIV) {
    TBytes SigningInput = BuildSigningInput(AManifestText);
    const TRootSignature& Signature = AManifest.rootSignature;
    if (RootProtectionOf(Signature) == TRootProtection::rpSignature)
        return VerifyRootSignature(Signature, SigningInput);
    if (!SameTextIgnoringCase(ComputeRootHMAC(SigningInput, ADEK, ABaseIV), Signature.sig))
        throw EVarnelError("Root integrity HMAC validation failed.");
    return nullptr;
}
