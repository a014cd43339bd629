// Public-key operations of the engine: DEK transport to certificate holders
// (RSA-OAEP, ECDH + AES key wrap), ECDSA signature forms and manifest signing.

#include "crypto/Base64.h"
#include "crypto/OpenSSLApi.h"
#include "crypto/TOpenSSLCert.h"
#include "crypto/TTDFCryptoEngine.h"
#include "platform/Error.h"

#include <climits>
#include <cstdio>

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/rsa.h>

namespace {

// RSADecrypt accepts a plaintext only of exactly this length.
constexpr std::size_t DEKSize = 32;
// RFC 3394 adds one 8-byte integrity block to the wrapped key, so a 32-byte DEK wraps to 40 bytes
// and 40 bytes unwrap to 32.
constexpr std::size_t WrapOverhead = 8;

// Hashing gives exactly the 32 bytes an AES-256 wrap key needs, whatever the length of the ECDH
// secret; a 48-byte secret also becomes a 32-byte KEK. An empty secret is refused so that no KEK
// is ever the hash of nothing.
TBytes KEKFromSharedSecret(const TBytes& ASharedSecret) {
    if (ASharedSecret.empty())
        throw EVarnelError("Key wrap requires a non-empty shared secret.");
    return SHA256Digest(ASharedSecret);
}

// One RFC 3394 pass with the step names of the direction ("Wrap"/"Unwrap").
TBytes RunKeyWrap(bool AEncrypt, const TBytes& AKEK, const TBytes& AInput, std::size_t AOutSize) {
    const std::string Step = AEncrypt ? "Wrap" : "Unwrap";
    // EVP_CipherUpdate takes an int length, so larger inputs are refused before the cast.
    if (AInput.size() > INT_MAX)
        throw EVarnelError("Range check error");
    TCipherCtxPtr Ctx(EVP_CIPHER_CTX_new());
    if (!Ctx || EVP_CipherInit_ex(Ctx.get(), EVP_aes_256_wrap(), nullptr, AKEK.data(), nullptr,
                                  AEncrypt ? 1 : 0) <= 0)
        RaiseOpenSSLError(Step + " Init");
    // The wrap modes run through the generic EVP cipher calls only with this flag set on the
    // context.
    EVP_CIPHER_CTX_set_flags(Ctx.get(), EVP_CIPHER_CTX_FLAG_WRAP_ALLOW);
    // Room for a full block more than expected; OpenSSL checks lengths itself.
    TBytes Output(AOutSize + WrapOverhead);
    int Written = 0;
    if (EVP_CipherUpdate(Ctx.get(), Output.data(), &Written, AInput.data(),
                         static_cast<int>(AInput.size())) <= 0)
        RaiseOpenSSLError(Step + " Update");
    int Final = 0;
    if (EVP_CipherFinal_ex(Ctx.get(), Output.data() + Written, &Final) <= 0)
        RaiseOpenSSLError(Step + " Final");
    // For a 32-byte DEK, Update writes 40 bytes and Final adds none, so the output is 40 bytes;
    // unwrapping writes 32.
    Output.resize(static_cast<std::size_t>(Written + Final));
    return Output;
}

// The operation is initialised before padding and digests are set, because those settings apply to
// an initialised context. Encrypt and decrypt get the same OAEP SHA-256 and MGF1 SHA-256 settings,
// which must match on both sides for decryption to succeed.
TPkeyCtxPtr NewRsaOaepContext(EVP_PKEY* APKey, bool AEncrypt) {
    TPkeyCtxPtr Ctx(EVP_PKEY_CTX_new(APKey, nullptr));
    if (!Ctx)
        RaiseOpenSSLError("RSA CTX Creation Failed");
    if (AEncrypt ? EVP_PKEY_encrypt_init(Ctx.get()) <= 0 : EVP_PKEY_decrypt_init(Ctx.get()) <= 0)
        RaiseOpenSSLError(AEncrypt ? "RSA Encrypt Init" : "RSA Decrypt Init");
    if (EVP_PKEY_CTX_set_rsa_padding(Ctx.get(), RSA_PKCS1_OAEP_PADDING) <= 0)
        RaiseOpenSSLError("RSA Padding setup failed");
    if (EVP_PKEY_CTX_set_rsa_oaep_md(Ctx.get(), EVP_sha256()) <= 0)
        RaiseOpenSSLError("RSA OAEP digest setup failed");
    if (EVP_PKEY_CTX_set_rsa_mgf1_md(Ctx.get(), EVP_sha256()) <= 0)
        RaiseOpenSSLError("RSA MGF1 digest setup failed");
    return Ctx;
}

using TPkeyCrypt = int (*)(EVP_PKEY_CTX*, unsigned char*, std::size_t*, const unsigned char*,
                           std::size_t);

// Two calls: the first, with no output buffer, gives the largest possible size; the second writes
// and sets Size to the real length, which after decryption is smaller, hence the resize.
TBytes RunRsaOaep(EVP_PKEY* APKey, const TBytes& AData, bool AEncrypt) {
    TPkeyCtxPtr Ctx = NewRsaOaepContext(APKey, AEncrypt);
    TPkeyCrypt Crypt = AEncrypt ? EVP_PKEY_encrypt : EVP_PKEY_decrypt;
    std::size_t Size = 0;
    if (Crypt(Ctx.get(), nullptr, &Size, AData.data(), AData.size()) <= 0)
        RaiseOpenSSLError("RSA Size Calculation Failed");
    TBytes Output(Size);
    if (Crypt(Ctx.get(), Output.data(), &Size, AData.data(), AData.size()) <= 0)
        RaiseOpenSSLError(AEncrypt ? "RSA Encryption Failed" : "RSA Decryption Failed");
    Output.resize(Size);
    return Output;
}

} // namespace

TPkeyPtr TTDFCryptoEngine::GenerateEphemeralKeyPair(const std::string& ACurveName,
                                                    std::string& APublicKeyBase64) {
    // Cleared first so that each failure path below leaves empty text beside the null key.
    APublicKeyBase64.clear();
    TDiscardOpenSSLErrors Discard; // the caller reports a null key in its own words
    TPkeyCtxPtr Ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_EC, nullptr));
    OSSL_PARAM Params[] = {MakeUTF8StringParam(OSSL_PKEY_PARAM_GROUP_NAME, ACurveName.c_str(), 0),
                           MakeEndParam()};
    EVP_PKEY* Generated = nullptr;
    if (!Ctx || EVP_PKEY_keygen_init(Ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_params(Ctx.get(), Params) <= 0 ||
        EVP_PKEY_keygen(Ctx.get(), &Generated) <= 0)
        return nullptr;
    // Owned from here on, so each early return below frees the generated key.
    TPkeyPtr Key(Generated);
    TBioPtr Bio(BIO_new(BIO_s_mem()));
    // i2d_PUBKEY writes DER SubjectPublicKeyInfo, the form ImportPublicKeyFromBase64 reads back.
    if (!Bio || i2d_PUBKEY_bio(Bio.get(), Key.get()) != 1)
        return nullptr;
    const char* Data = nullptr;
    std::size_t Size = GetMemBIOData(Bio.get(), &Data);
    if (Size == 0)
        return nullptr;
    APublicKeyBase64 = BytesToBase64(TBytes(Data, Data + Size));
    return Key;
}

TPkeyPtr TTDFCryptoEngine::ImportPublicKeyFromBase64(const std::string& ABase64) {
    TBytes Der = Base64ToBytes(ABase64);
    // d2i_PUBKEY takes a long length, hence the bound; empty input gives null at once.
    if (Der.empty() || Der.size() > LONG_MAX)
        return nullptr;
    TDiscardOpenSSLErrors Discard; // not a key is an answer here
    const unsigned char* Cursor = Der.data();
    return TPkeyPtr(d2i_PUBKEY(nullptr, &Cursor, static_cast<long>(Der.size())));
}

TBytes TTDFCryptoEngine::DeriveSharedSecret(EVP_PKEY* APrivKey, EVP_PKEY* APubKey) {
    const char* Step = "ECDH shared secret derivation failed";
    if (APrivKey == nullptr || APubKey == nullptr)
        throw EVarnelError(std::string(Step) + ": a key is missing.");
    TPkeyCtxPtr Ctx(EVP_PKEY_CTX_new(APrivKey, nullptr));
    // The peer key is set on a context built from the private key; any failure here raises rather
    // than yield a secret.
    if (!Ctx || EVP_PKEY_derive_init(Ctx.get()) <= 0 ||
        EVP_PKEY_derive_set_peer(Ctx.get(), APubKey) <= 0)
        RaiseOpenSSLError(Step);
    std::size_t Size = 0;
    // First call asks only for the size; a size of zero counts as failure, as does a zero length
    // after writing, so no empty secret is returned.
    if (EVP_PKEY_derive(Ctx.get(), nullptr, &Size) <= 0 || Size == 0)
        RaiseOpenSSLError(Step);
    TBytes Secret(Size);
    if (EVP_PKEY_derive(Ctx.get(), Secret.data(), &Size) <= 0 || Size == 0)
        RaiseOpenSSLError(Step);
    Secret.resize(Size);
    return Secret;
}

TBytes TTDFCryptoEngine::EncryptAESKeyWrap(const TBytes& ASharedSecret, const TBytes& AMasterDEK) {
    TSecretBytes KEK(KEKFromSharedSecret(ASharedSecret));
    // The expected size is the DEK plus one wrap block, e.g. 32 + 8 = 40.
    return RunKeyWrap(true, KEK.get(), AMasterDEK, AMasterDEK.size() + WrapOverhead);
}

TBytes TTDFCryptoEngine::DecryptAESKeyWrap(const TBytes& AWrappingKey, const TBytes& AWrappedData) {
    TSecretBytes KEK(KEKFromSharedSecret(AWrappingKey));
    // Checked before the subtraction below, which would otherwise wrap around as an unsigned size.
    if (AWrappedData.size() < WrapOverhead)
        throw EVarnelError("Range check error");
    return RunKeyWrap(false, KEK.get(), AWrappedData, AWrappedData.size() - WrapOverhead);
}

TBytes TTDFCryptoEngine::UnwrapKey(const std::string& AWrappedKeyBase64,
                                   const std::string& AEphPubKeyBase64, EVP_PKEY* APrivateKey) {
    // Without a key the answer is an empty DEK, not an error.
    if (APrivateKey == nullptr)
        return {};
    TBytes Wrapped = Base64ToBytes(AWrappedKeyBase64);
    // RSA keys decrypt the entry directly and ignore the ephemeral key; EC keys need it to rebuild
    // the shared secret.
    switch (EVP_PKEY_get_base_id(APrivateKey)) {
    case EVP_PKEY_RSA:
        return RSADecrypt(APrivateKey, Wrapped);
    case EVP_PKEY_EC: {
        if (AEphPubKeyBase64.empty())
            throw EVarnelError("ECC decryption requires an Ephemeral Public Key.");
        TPkeyPtr Ephemeral = ImportPublicKeyFromBase64(AEphPubKeyBase64);
        if (!Ephemeral)
            throw EVarnelError("ECC ephemeral public key is not a valid public key.");
        // The recipient's private key with the sender's ephemeral public key gives the same secret
        // the sender got from the ephemeral private key and the recipient's public key;
        // DecryptAESKeyWrap hashes it into the KEK.
        TSecretBytes Secret(DeriveSharedSecret(APrivateKey, Ephemeral.get()));
        return DecryptAESKeyWrap(Secret.get(), Wrapped);
    }
    default:
        throw EVarnelError("Unsupported key type for unwrapping.");
    }
}

TBytes TTDFCryptoEngine::RSAEncrypt(EVP_PKEY* APKey, const TBytes& AData) {
    return RunRsaOaep(APKey, AData, true);
}

TBytes TTDFCryptoEngine::RSADecrypt(EVP_PKEY* APKey, const TBytes& AData) {
    TBytes Plain = RunRsaOaep(APKey, AData, false);
    // Any other length raises after the plaintext is wiped; a 16-byte result gives "RSA unwrapped
    // key has invalid length 16 bytes."
    if (Plain.size() != DEKSize) {
        char Message[80];
        std::snprintf(Message, sizeof Message, "RSA unwrapped key has invalid length %d bytes.",
                      static_cast<int>(Plain.size()));
        SecureWipe(Plain);
        throw EVarnelError(Message);
    }
    return Plain;
}

TBytes TTDFCryptoEngine::DERToRaw(const TBytes& ADER, const TOpenSSLCert& ACert) {
    // RSA signatures need no conversion, so the input is returned as it stands.
    if (ACert.KeyType() == TKeyFamily::ctRSA)
        return ADER;
    if (ADER.empty() || ADER.size() > LONG_MAX)
        return {};
    const int PartLength = ACert.GetRawSignaturePartLength();
    const unsigned char* Cursor = ADER.data();
    TDiscardOpenSSLErrors Discard; // malformed input gives an empty array, not an error
    TEcdsaSigPtr Sig(d2i_ECDSA_SIG(nullptr, &Cursor, static_cast<long>(ADER.size())));
    if (!Sig || PartLength <= 0)
        return {};
    // With a part length of 32 the raw form is 64 bytes: r left-padded with zeros in the first 32,
    // s in the last 32.
    TBytes Raw(2 * static_cast<std::size_t>(PartLength));
    // A number too large for its half (signature of another curve) is refused.
    if (BN_bn2binpad(ECDSA_SIG_get0_r(Sig.get()), Raw.data(), PartLength) != PartLength ||
        BN_bn2binpad(ECDSA_SIG_get0_s(Sig.get()), Raw.data() + PartLength, PartLength) !=
            PartLength)
        return {};
    return Raw;
}

TBytes TTDFCryptoEngine::RawToDER(const TBytes& ARaw, const TOpenSSLCert& ACert) {
    if (ACert.KeyType() == TKeyFamily::ctRSA)
        return ARaw;
    const int PartLength = ACert.GetRawSignaturePartLength();
    // The raw form must be exactly two parts; e.g. with a part length of 32 only 64 bytes are
    // accepted, anything else gives an empty array.
    if (PartLength <= 0 || ARaw.size() != 2 * static_cast<std::size_t>(PartLength))
        return {};
    TBignumPtr R(BN_bin2bn(ARaw.data(), PartLength, nullptr));
    TBignumPtr S(BN_bin2bn(ARaw.data() + PartLength, PartLength, nullptr));
    TEcdsaSigPtr Sig(ECDSA_SIG_new());
    // ECDSA_SIG_set0 takes R and S only when it succeeds, so the holders let go of them only after
    // that; on failure they still free both.
    if (!R || !S || !Sig || ECDSA_SIG_set0(Sig.get(), R.get(), S.get()) != 1)
        RaiseOpenSSLError("ECDSA signature conversion failed");
    R.release(); // now owned by Sig
    S.release();
    // Two calls: the first measures the DER length, the second writes it and must write the same
    // count.
    int Size = i2d_ECDSA_SIG(Sig.get(), nullptr);
    if (Size <= 0)
        RaiseOpenSSLError("ECDSA signature conversion failed");
    TBytes Der(static_cast<std::size_t>(Size));
    unsigned char* Out = Der.data();
    if (i2d_ECDSA_SIG(Sig.get(), &Out) != Size)
        RaiseOpenSSLError("ECDSA signature conversion failed");
    return Der;
}

std::string TTDFCryptoEngine::SignManifest(const std::string& AJSON, const TOpenSSLCert* ACert) {
    if (AJSON.empty() || ACert == nullptr)
        return {};
    // SignData's ECDSA output is DER; it is stored in the raw r||s form, and VerifyManifest turns
    // it back into DER.
    TBytes Signature = ACert->SignData(GetCanonicalJSON(AJSON));
    return BytesToBase64(DERToRaw(Signature, *ACert));
}

bool TTDFCryptoEngine::VerifyManifest(const std::string& AManifestJSON, const std::string& ASigB64,
                                      const TOpenSSLCert* ACert) {
    if (AManifestJSON.empty() || ASigB64.empty() || ACert == nullptr)
        return false;
    // A raw signature of the wrong length becomes an empty array, which InternalVerify answers
    // with false; an invalid manifest text raises from GetCanonicalJSON instead.
    TBytes Der = RawToDER(Base64ToBytes(ASigB64), *ACert);
    return InternalVerify(GetCanonicalJSON(AManifestJSON), Der, ACert);
}

bool TTDFCryptoEngine::InternalVerify(const TBytes& AData, const TBytes& ASig,
                                      const TOpenSSLCert* ACert) {
    // Empty data or an empty signature gives false without calling VerifyData.
    if (AData.empty() || ASig.empty() || ACert == nullptr)
        return false;
    return ACert->VerifyData(AData, ASig);
}
