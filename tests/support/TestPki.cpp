/*
 * Builds keys, certificates and their encodings for tests at run time with OpenSSL.
 * GenerateTestKey makes a fresh key, and TestKey and TestRsaKey keep each generated key in a
 * process-wide cache keyed by an id and a slot, handing out extra references to it. MakeIdentity
 * fills in version, a random serial, validity, subject, issuer and extensions, then signs with the
 * issuer's key or its own. The encoders write into a memory BIO and copy its contents out. OpenSSL
 * steps are checked through Check, which throws std::runtime_error with the OpenSSL error text.
 */
#include "support/TestPki.h"

#include "crypto/OpenSSLApi.h"
#include "platform/Clock.h"

#include <map>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <utility>

#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

namespace {

// Test set-up must never fail quietly: any OpenSSL failure stops the test.
void Check(bool AOk, const std::string& AStep) {
    if (!AOk)
        throw std::runtime_error("TestPki: " + AStep + " failed: " + GetOpenSSLErrors());
}

// Takes an extra reference before wrapping AKey, so the new holder owns its own reference and the
// pointer it was given stays valid.
TPkeyPtr Shared(EVP_PKEY* AKey) {
    Check(EVP_PKEY_up_ref(AKey) == 1, "EVP_PKEY_up_ref");
    return TPkeyPtr(AKey);
}

TPkeyPtr GenerateRsa(int ABits) {
    // The "RSA" form of EVP_PKEY_Q_keygen takes the bit count as a size_t, hence the cast.
    TPkeyPtr Key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(ABits)));
    Check(Key != nullptr, "RSA key generation");
    return Key;
}

TPkeyPtr GenerateEc(const char* ACurve) {
    TPkeyPtr Key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", ACurve));
    Check(Key != nullptr, std::string("EC key generation on ") + ACurve);
    return Key;
}

// RSA generation takes up to seconds, so every key is made once per process.
TPkeyPtr CachedKey(const std::pair<int, int>& AId, TPkeyPtr (*AGenerate)(int), int AArgument) {
    // The lock is held while a key is generated, so two threads asking for the same id wait for
    // one key instead of making two; different ids are serialized too.
    static std::mutex Lock;
    static std::map<std::pair<int, int>, TPkeyPtr> Cache;
    std::lock_guard Guard(Lock);
    // operator[] inserts an empty holder for a new id. If AGenerate throws, the slot stays empty
    // and the next call tries again.
    TPkeyPtr& Slot = Cache[AId];
    if (!Slot)
        Slot = AGenerate(AArgument);
    return Shared(Slot.get());
}

// Fits GenerateTestKey to the int-argument signature CachedKey takes.
TPkeyPtr GenerateByKind(int AKind) {
    return GenerateTestKey(static_cast<TTestKeyKind>(AKind));
}

BIO* NewMemBio() {
    BIO* Bio = BIO_new(BIO_s_mem());
    Check(Bio != nullptr, "BIO_new");
    return Bio;
}

// The contents are copied with an explicit size, so binary DER data with zero bytes comes through
// whole.
std::string BioText(BIO* ABio) {
    const char* Data = nullptr;
    std::size_t Size = GetMemBIOData(ABio, &Data);
    return std::string(Data, Size);
}

void AddNameEntry(X509_NAME* AName, int ANid, const std::string& AValue) {
    // An empty value adds no entry: with Organization empty the subject has no O.
    if (AValue.empty())
        return;
    // Length -1 makes OpenSSL take the string's own length, and position -1 appends the entry
    // after the existing ones.
    Check(X509_NAME_add_entry_by_NID(AName, ANid, MBSTRING_UTF8,
                                     reinterpret_cast<const unsigned char*>(AValue.c_str()), -1, -1,
                                     0) == 1,
          "X509_NAME_add_entry_by_NID");
}

void AddExtension(X509* ACert, X509* AIssuerCert, int ANid, const std::string& AValue) {
    X509V3_CTX Context;
    // The context names the issuer and subject certificates for extensions whose values refer to
    // them.
    X509V3_set_ctx(&Context, AIssuerCert, ACert, nullptr, nullptr, 0);
    X509_EXTENSION* Extension = X509V3_EXT_conf_nid(nullptr, &Context, ANid, AValue.c_str());
    Check(Extension != nullptr, "extension " + AValue);
    int Added = X509_add_ext(ACert, Extension, -1);
    // X509_add_ext stores its own copy, so the extension is freed here whether or not adding it
    // worked.
    X509_EXTENSION_free(Extension);
    Check(Added == 1, "X509_add_ext");
}

void SetValidity(X509* ACert, const TTestCertOptions& AOptions) {
    // Both bounds are offsets from the same Now: the defaults of -3600 s and 2592000 s give a
    // window from one hour ago to 30 days ahead.
    time_t Now = std::chrono::system_clock::to_time_t(NowUtc());
    Check(X509_time_adj_ex(X509_getm_notBefore(ACert), 0,
                           static_cast<long>(AOptions.ValidFrom.count()), &Now) != nullptr,
          "notBefore");
    Check(X509_time_adj_ex(X509_getm_notAfter(ACert), 0,
                           static_cast<long>(AOptions.ValidUntil.count()), &Now) != nullptr,
          "notAfter");
}

// A random serial, so a re-issued certificate never repeats an earlier one.
void SetRandomSerial(X509* ACert) {
    unsigned char Bytes[8];
    Check(RAND_bytes(Bytes, sizeof Bytes) == 1, "RAND_bytes");
    // Clearing the top bit keeps the serial positive as a DER INTEGER, leaving 63 random bits.
    Bytes[0] &= 0x7F;
    TBignumPtr Serial(BN_bin2bn(Bytes, sizeof Bytes, nullptr));
    Check(Serial && BN_to_ASN1_INTEGER(Serial.get(), X509_get_serialNumber(ACert)) != nullptr,
          "serial number");
}

// Ed25519 signs without a separate digest.
const EVP_MD* SigningDigest(EVP_PKEY* AKey) {
    // A null digest lets Ed25519 sign with its own scheme; every other key signs with SHA-256.
    return EVP_PKEY_get_base_id(AKey) == EVP_PKEY_ED25519 ? nullptr : EVP_sha256();
}

} // namespace

TPkeyPtr GenerateTestKey(TTestKeyKind AKind) {
    // The switch returns for every enumerator; the throw after it is reached only by a value cast
    // from an int outside the enumeration.
    switch (AKind) {
    case TTestKeyKind::RSA2048:
        return GenerateRsa(2048);
    case TTestKeyKind::RSA3072:
        return GenerateRsa(3072);
    case TTestKeyKind::RSA4096:
        return GenerateRsa(4096);
    case TTestKeyKind::P256:
        return GenerateEc("P-256");
    case TTestKeyKind::P384:
        return GenerateEc("P-384");
    case TTestKeyKind::P521:
        return GenerateEc("P-521");
    case TTestKeyKind::Secp256k1:
        return GenerateEc("secp256k1");
    case TTestKeyKind::Ed25519: {
        TPkeyPtr Key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
        Check(Key != nullptr, "Ed25519 key generation");
        return Key;
    }
    }
    throw std::logic_error("TestPki: unknown key kind");
}

void PrintTo(TTestKeyKind AKind, std::ostream* AOut) {
    switch (AKind) {
    case TTestKeyKind::RSA2048:
        *AOut << "RSA2048";
        break;
    case TTestKeyKind::RSA3072:
        *AOut << "RSA3072";
        break;
    case TTestKeyKind::RSA4096:
        *AOut << "RSA4096";
        break;
    case TTestKeyKind::P256:
        *AOut << "P256";
        break;
    case TTestKeyKind::P384:
        *AOut << "P384";
        break;
    case TTestKeyKind::P521:
        *AOut << "P521";
        break;
    case TTestKeyKind::Secp256k1:
        *AOut << "Secp256k1";
        break;
    case TTestKeyKind::Ed25519:
        *AOut << "Ed25519";
        break;
    }
}

TPkeyPtr TestKey(TTestKeyKind AKind, int ASlot) {
    // Cached under (kind, slot); the kind is also the argument passed to the generator.
    return CachedKey({static_cast<int>(AKind), ASlot}, GenerateByKind, static_cast<int>(AKind));
}

// For example TestRsaKey(3072) is cached under (-3072, 0) and TestKey(RSA3072) under (1, 0), so
// the two calls give different keys.
TPkeyPtr TestRsaKey(int ABits, int ASlot) {
    // Negative ids keep these apart from the kinds' entries.
    return CachedKey({-ABits, ASlot}, GenerateRsa, ABits);
}

TTestIdentity MakeIdentity(TPkeyPtr AKey, const TTestCertOptions& AOptions,
                           const TTestIdentity* AIssuer) {
    Check(AKey != nullptr, "MakeIdentity without key");
    TX509Ptr Cert(X509_new());
    Check(Cert != nullptr, "X509_new");
    // A v1 certificate also skips the extension block below.
    Check(X509_set_version(Cert.get(), AOptions.Version1 ? X509_VERSION_1 : X509_VERSION_3) == 1,
          "X509_set_version");
    SetRandomSerial(Cert.get());
    SetValidity(Cert.get(), AOptions);
    Check(X509_set_pubkey(Cert.get(), AKey.get()) == 1, "X509_set_pubkey");

    // The subject is filled before the issuer name is copied, so a self-signed certificate gets
    // its own complete subject as issuer.
    X509_NAME* Subject = X509_get_subject_name(Cert.get());
    AddNameEntry(Subject, NID_commonName, AOptions.CommonName);
    AddNameEntry(Subject, NID_organizationName, AOptions.Organization);
    AddNameEntry(Subject, NID_pkcs9_emailAddress, AOptions.Email);
    // Without AIssuer the certificate is both subject and issuer and is signed with its own key.
    X509* IssuerCert = AIssuer ? AIssuer->Cert.get() : Cert.get();
    EVP_PKEY* IssuerKey = AIssuer ? AIssuer->Key.get() : AKey.get();
    Check(X509_set_issuer_name(Cert.get(), X509_get_subject_name(IssuerCert)) == 1,
          "X509_set_issuer_name");

    if (!AOptions.Version1) {
        if (AOptions.IsCA)
            AddExtension(Cert.get(), IssuerCert, NID_basic_constraints, "critical,CA:TRUE");
        if (!AOptions.KeyUsage.empty())
            AddExtension(Cert.get(), IssuerCert, NID_key_usage, "critical," + AOptions.KeyUsage);
    }
    // X509_sign returns the signature length, so any positive value means success.
    Check(X509_sign(Cert.get(), IssuerKey, SigningDigest(IssuerKey)) > 0, "X509_sign");
    // AKey is moved into the identity; the caller's holder is empty afterwards.
    return TTestIdentity{std::move(AKey), std::move(Cert)};
}

std::string CertToPem(X509* ACert) {
    TBioPtr Bio(NewMemBio());
    Check(PEM_write_bio_X509(Bio.get(), ACert) == 1, "PEM_write_bio_X509");
    return BioText(Bio.get());
}

TBytes CertToDer(X509* ACert) {
    TBioPtr Bio(NewMemBio());
    Check(i2d_X509_bio(Bio.get(), ACert) == 1, "i2d_X509_bio");
    return BytesOf(BioText(Bio.get()));
}

std::string KeyToPem(EVP_PKEY* AKey, const std::optional<std::string>& APassword) {
    TBioPtr Bio(NewMemBio());
    // Any present password, even an empty one, turns on encryption; only std::nullopt writes the
    // key unencrypted.
    const EVP_CIPHER* Cipher = APassword ? EVP_aes_256_cbc() : nullptr;
    const char* Pass = APassword ? APassword->c_str() : nullptr;
    int PassLength = APassword ? static_cast<int>(APassword->size()) : 0;
    Check(PEM_write_bio_PKCS8PrivateKey(Bio.get(), AKey, Cipher, Pass, PassLength, nullptr,
                                        nullptr) == 1,
          "PEM_write_bio_PKCS8PrivateKey");
    return BioText(Bio.get());
}

TBytes KeyToDer(EVP_PKEY* AKey, const std::optional<std::string>& APassword) {
    TBioPtr Bio(NewMemBio());
    const EVP_CIPHER* Cipher = APassword ? EVP_aes_256_cbc() : nullptr;
    const char* Pass = APassword ? APassword->c_str() : nullptr;
    int PassLength = APassword ? static_cast<int>(APassword->size()) : 0;
    Check(i2d_PKCS8PrivateKey_bio(Bio.get(), AKey, Cipher, Pass, PassLength, nullptr, nullptr) == 1,
          "i2d_PKCS8PrivateKey_bio");
    return BytesOf(BioText(Bio.get()));
}

TBytes MakePkcs12(EVP_PKEY* AKey, X509* ACert, const std::vector<X509*>& AChain,
                  const std::optional<std::string>& APassword) {
    TX509StackPtr Chain(sk_X509_new_null());
    Check(Chain != nullptr, "sk_X509_new_null");
    for (X509* Cert : AChain) {
        // Each certificate gets its own reference for the stack; if the push fails, that reference
        // is dropped before Check throws.
        Check(X509_up_ref(Cert) == 1, "X509_up_ref");
        if (sk_X509_push(Chain.get(), Cert) <= 0) {
            X509_free(Cert);
            Check(false, "sk_X509_push");
        }
    }
    // No password: no encryption (-1) and no MAC (-1); otherwise the defaults.
    int Nid = APassword ? 0 : -1;
    int MacIterations = APassword ? 0 : -1;
    // The bundle's friendly name is fixed to "Varnel Test"; the two Nid arguments set the key and
    // certificate encryption alike.
    TPkcs12Ptr Bundle(PKCS12_create(APassword ? APassword->c_str() : nullptr, "Varnel Test", AKey,
                                    ACert, Chain.get(), Nid, Nid, 0, MacIterations, 0));
    Check(Bundle != nullptr, "PKCS12_create");
    TBioPtr Bio(NewMemBio());
    // The bundle is serialized as DER into the memory BIO and copied out as bytes.
    Check(i2d_PKCS12_bio(Bio.get(), Bundle.get()) == 1, "i2d_PKCS12_bio");
    return BytesOf(BioText(Bio.get()));
}
