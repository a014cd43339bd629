// SHA-256, HMAC-SHA256 and the HKDF-SHA256 subkey derivation.

#include "crypto/TTDFCryptoEngine.h"

#include "crypto/OpenSSLApi.h"
#include "crypto/OpenSSLHolders.h"

#include <climits>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>

namespace {

// OpenSSL reads a null pointer as "absent" even with a zero length; an empty
// key or salt must still count as present and empty.
const unsigned char* PresentData(const TBytes& ABytes) {
    static const unsigned char NoBytes[1] = {0};
    return ABytes.empty() ? NoBytes : ABytes.data();
}

} // namespace

TBytes SHA256Digest(const TBytes& AData) {
    TBytes Result(EVP_MAX_MD_SIZE);
    unsigned int Length = 0;
    if (EVP_Digest(AData.data(), AData.size(), Result.data(), &Length, EVP_sha256(), nullptr) != 1)
        RaiseOpenSSLError("SHA-256 failed");
    Result.resize(Length);
    return Result;
}

TBytes TTDFCryptoEngine::HMAC_SHA256(const TBytes& AKey, const TBytes& AData) {
    TBytes Result(EVP_MAX_MD_SIZE);
    unsigned int Length = 0;
    // A failed HMAC must not pass for a MAC of zero bytes.
    if (AKey.size() > static_cast<std::size_t>(INT_MAX) ||
        HMAC(EVP_sha256(), PresentData(AKey), static_cast<int>(AKey.size()), AData.data(),
             AData.size(), Result.data(), &Length) == nullptr)
        RaiseOpenSSLError("HMAC-SHA256 failed");
    Result.resize(Length);
    return Result;
}

TBytes TTDFCryptoEngine::DeriveSegmentKey(const TBytes& AMasterDEK, const TBytes& AMasterIV,
                                          std::int32_t ASegmentIndex) {
    TKdfPtr Kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
    TKdfCtxPtr Ctx(Kdf ? EVP_KDF_CTX_new(Kdf.get()) : nullptr);
    if (!Ctx)
        RaiseOpenSSLError("HKDF failed");
    // No mode is sent, so OpenSSL runs the full extract-then-expand.
    const std::string Info = std::to_string(ASegmentIndex);
    const OSSL_PARAM Params[] = {
        MakeUTF8StringParam("digest", "SHA256", 0),
        MakeOctetStringParam("key", PresentData(AMasterDEK), AMasterDEK.size()),
        MakeOctetStringParam("salt", PresentData(AMasterIV), AMasterIV.size()),
        MakeOctetStringParam("info", Info.data(), Info.size()), MakeEndParam()};
    TBytes Result(AMasterDEK.size());
    if (EVP_KDF_derive(Ctx.get(), Result.data(), Result.size(), Params) <= 0) {
        SecureWipe(Result);
        RaiseOpenSSLError("HKDF failed");
    }
    return Result;
}
