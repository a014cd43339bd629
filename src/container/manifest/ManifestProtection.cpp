/*
 * Builds and checks the protection on a manifest's root. The signing input is the canonical JSON
 * of the manifest with rootSignature.sig left out. That input is either given an HMAC under a
 * subkey of the DEK or signed with a sender certificate. For reading, ReadProtectedManifest takes
 * the signing input from the parsed tree before the manifest record consumes that tree.
 * VerifyRootIntegrity then picks the HMAC or the signature check through RootProtectionOf.
 */
#include "container/manifest/ManifestProtection.h"

#include "container/manifest/ManifestLimits.h"
#include "container/manifest/TVarnelManifest.h"
#include "crypto/Base64.h"
#include "crypto/TCertLoader.h"
#include "crypto/TOpenSSLCert.h"
#include "crypto/TTDFCryptoEngine.h"
#include "platform/Error.h"
#include "platform/TextCompare.h"

namespace {

// Index of the root integrity subkey; segment keys never use negative indexes.
constexpr std::int32_t RootIntegrityKeyIndex = -2;

} // namespace

std::string HashBytesBase64(const TBytes& AData) {
    return BytesToBase64(SHA256Digest(AData));
}

TRootProtection RootProtectionOf(const TRootSignature& ASignature) {
    // Any alg other than HS256, including an empty one, goes to the certificate path. There it
    // fails unless x5c holds a certificate.
    return SameTextIgnoringCase(ASignature.alg, "HS256") ? TRootProtection::rpHMAC
                                                         : TRootProtection::rpSignature;
}

TBytes BuildSigningInput(const std::string& AManifestJSON) {
    std::optional<TJsonValue> Root = ParseManifestJson(AManifestJSON);
    // A parse failure and a non-object root raise the same message; a value-budget overrun raises
    // earlier, from ParseManifestJson.
    if (!Root || !Root->IsObject())
        throw EVarnelError("Manifest JSON root is not an object.");
    return SigningInputOf(*Root, AManifestJSON.size());
}

TBytes SigningInputOf(const TJsonValue& ARoot, std::size_t ATextSize) {
    const TJsonValue* Signature = ARoot.Find("rootSignature");
    // A missing rootSignature, or one that is not an object, leaves Sig null, so nothing is
    // excluded. The pointer names the node that canonicalization leaves out.
    const TJsonValue* Sig = Signature && Signature->IsObject() ? Signature->Find("sig") : nullptr;
    // Parsed strings are well-formed UTF-8, so the tree canonicalizes exactly
    // as its text written out and read again would.
    return TTDFCryptoEngine::GetCanonicalJSON(ARoot, ATextSize, Sig);
}

TProtectedManifest ReadProtectedManifest(std::string AManifestText) {
    std::optional<TJsonValue> Root = ParseManifestJson(AManifestText);
    const std::size_t TextSize = AManifestText.size();
    // Swapping with an empty string frees the text's buffer now rather than at return, so only the
    // tree is held while the signing input and manifest are built.
    std::string().swap(AManifestText);
    TProtectedManifest Result;
    // Signing input first: reading the manifest takes members out of the tree.
    if (Root && Root->IsObject())
        Result.SigningInput = SigningInputOf(*Root, TextSize);
    // Root is moved out here, so it must not be read afterwards. A failed parse passes its empty
    // optional on as it is.
    Result.Manifest = TVarnelManifest::FromJsonValue(std::move(Root));
    return Result;
}

std::string ComputeRootHMAC(const TBytes& ASigningInput, const TBytes& ADEK,
                            const TBytes& ABaseIV) {
    // Index -2 keeps the root subkey apart from every segment key, since those use indexes of zero
    // and above.
    TSecretBytes Key(TTDFCryptoEngine::DeriveSegmentKey(ADEK, ABaseIV, RootIntegrityKeyIndex));
    return BytesToBase64(TTDFCryptoEngine::HMAC_SHA256(Key.get(), ASigningInput));
}

std::string SignManifestInput(const TBytes& ASigningInput, const TOpenSSLCert& ACert) {
    TBytes Signature = ACert.SignData(ASigningInput);
    // The signature is converted from DER to its raw form; VerifyRootSignature reverses this with
    // RawToDER before verifying.
    return BytesToBase64(TTDFCryptoEngine::DERToRaw(Signature, ACert));
}

TOpenSSLCertPtr VerifyRootSignature(const TRootSignature& ASignature, const TBytes& ASigningInput) {
    if (ASignature.x5c.empty())
        throw EVarnelError(
            "Root signature uses a certificate algorithm but no signing certificate is present.");
    TOpenSSLCertPtr Cert = TCertLoader::LoadFromBase64(ASignature.x5c);
    // An empty kid skips this match. A given kid must equal the certificate's ID, ignoring letter
    // case.
    if (!ASignature.kid.empty() && !SameTextIgnoringCase(ASignature.kid, Cert->GetCertificateID()))
        throw EVarnelError("Root signature kid does not match x5c certificate.");
    // Verification uses only the key in x5c, so it shows the input was signed with that
    // certificate's key. The returned certificate is left for the caller to judge.
    TBytes DER = TTDFCryptoEngine::RawToDER(Base64ToBytes(ASignature.sig), *Cert);
    if (!Cert->VerifyData(ASigningInput, DER))
        throw EVarnelError("Root signature validation failed.");
    return Cert;
}

TOpenSSLCertPtr VerifyRootIntegrity(const TVarnelManifest& AManifest,
                                    const std::string& AManifestText, const TBytes& ADEK,
                                    const TBytes& ABaseIV) {
    return VerifyRootIntegrity(AManifest, BuildSigningInput(AManifestText), ADEK, ABaseIV);
}

TOpenSSLCertPtr VerifyRootIntegrity(const TVarnelManifest& AManifest, const TBytes& ASigningInput,
                                    const TBytes& ADEK, const TBytes& ABaseIV) {
    const TRootSignature& Signature = AManifest.rootSignature;
    // A certificate signature is checked without the DEK or base IV.
    if (RootProtectionOf(Signature) == TRootProtection::rpSignature)
        return VerifyRootSignature(Signature, ASigningInput);
    if (!SameTextIgnoringCase(ComputeRootHMAC(ASigningInput, ADEK, ABaseIV), Signature.sig))
        throw EVarnelError("Root integrity HMAC validation failed.");
    // A null result tells the caller the root was an HMAC and has no signer certificate.
    return nullptr;
}
