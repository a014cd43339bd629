/*
 * Builds a person's own key pair and self-signed certificate and writes them as PEM files.
 * MakeSelfSignedIdentity checks the request and generates the key. It then fills in the serial,
 * validity and subject, copies the subject as issuer, attaches the public key and extensions, and
 * signs last, so the signature covers everything set before it. The PEM encoders render through a
 * memory BIO. WriteNewIdentity refuses existing files before the slow key generation and removes
 * the key file when the certificate file fails.
 */
#include "crypto/SelfSignedIdentity.h"

#include "crypto/OpenSSLApi.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/NewFile.h"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <algorithm>

namespace fs = std::filesystem;

namespace {

using TPkcs8InfoPtr = TOpenSSLPtr<PKCS8_PRIV_KEY_INFO, PKCS8_PRIV_KEY_INFO_free>;
using TX509SigPtr = TOpenSSLPtr<X509_SIG, X509_SIG_free>;
using TExtensionPtr = TOpenSSLPtr<X509_EXTENSION, X509_EXTENSION_free>;

// As many rounds as the container's own password entries use.
constexpr int KeyPasswordIterations = 100000;
// 2^127 − 1 at most, so the top bit of a 16-byte DER integer is always clear and no sign byte is
// needed.
constexpr int SerialBits = 127; // positive and 16 bytes at most

// Flags bytes below 0x20 and DEL. The cast stops UTF-8 bytes of 0x80 and above, which are negative
// as plain char on some platforms, from counting.
bool HasControlCharacter(const std::string& AText) {
    return std::any_of(AText.begin(), AText.end(),
                       [](char C) { return static_cast<unsigned char>(C) < 0x20 || C == 0x7F; });
}

// Also true for the empty string, so an empty name is refused just like one made only of spaces
// and tabs.
bool IsBlank(const std::string& AText) {
    return std::all_of(AText.begin(), AText.end(), [](char C) { return C == ' ' || C == '\t'; });
}

// One "@" with text on both sides, nothing that would end a name entry.
bool IsPlausibleEmail(const std::string& AText) {
    // "a@b" passes, while "@b", "a@" and "a@b@c" fail the position tests or the second-@ test.
    const auto At = AText.find('@');
    return At != std::string::npos && At > 0 && At + 1 < AText.size() &&
           AText.find('@', At + 1) == std::string::npos && !HasControlCharacter(AText) &&
           AText.find_first_of(" ,;<>\"") == std::string::npos;
}

TPkeyPtr GenerateKey(TIdentityKeyKind AKind) {
    // The RSA bit count is cast to std::size_t because EVP_PKEY_Q_keygen reads it through varargs
    // as size_t.
    EVP_PKEY* Key = AKind == TIdentityKeyKind::EcP256
                        ? EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256")
                        : EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", std::size_t(3072));
    if (!Key)
        RaiseOpenSSLError("Key generation failed");
    return TPkeyPtr(Key);
}

void AddNameEntry(X509_NAME* AName, int ANid, const std::string& AText) {
    if (X509_NAME_add_entry_by_NID(AName, ANid, MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(AText.c_str()),
                                   static_cast<int>(AText.size()), -1, 0) != 1)
        RaiseOpenSSLError("Certificate subject could not be set");
}

void AddExtension(X509* ACert, int ANid, const char* AValue) {
    X509V3_CTX Context;
    X509V3_set_ctx_nodb(&Context);
    // The certificate is both issuer and subject in the context, which lets the subject key
    // identifier value "hash" read the public key already set on it.
    X509V3_set_ctx(&Context, ACert, ACert, nullptr, nullptr, 0);
    TExtensionPtr Extension(X509V3_EXT_conf_nid(nullptr, &Context, ANid, AValue));
    if (!Extension || X509_add_ext(ACert, Extension.get(), -1) != 1)
        RaiseOpenSSLError("Certificate extension could not be added");
}

void SetValidity(X509* ACert) {
    // notBefore is the current time, and notAfter is NowUtc plus NewIdentityLifetime, which is 730
    // days later.
    const auto Now = std::chrono::system_clock::to_time_t(NowUtc());
    const auto Until = std::chrono::system_clock::to_time_t(NowUtc() + NewIdentityLifetime);
    if (!ASN1_TIME_set(X509_getm_notBefore(ACert), Now) ||
        !ASN1_TIME_set(X509_getm_notAfter(ACert), Until))
        RaiseOpenSSLError("Certificate validity could not be set");
}

void SetRandomSerial(X509* ACert) {
    TBignumPtr Serial(BN_new());
    if (!Serial || BN_rand(Serial.get(), SerialBits, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
        !BN_to_ASN1_INTEGER(Serial.get(), X509_get_serialNumber(ACert)))
        RaiseOpenSSLError("Certificate serial number could not be set");
}

std::string MemoryText(BIO* ABio) {
    const char* Data = nullptr;
    const std::size_t Size = GetMemBIOData(ABio, &Data);
    return std::string(Data, Size);
}

TBioPtr NewMemoryBio() {
    TBioPtr Bio(BIO_new(BIO_s_mem()));
    if (!Bio)
        RaiseOpenSSLError("Memory BIO could not be created");
    return Bio;
}

// The span points into AText's storage, so the string must outlive the write that reads it.
std::span<const std::uint8_t> BytesOf(const std::string& AText) {
    return {reinterpret_cast<const std::uint8_t*>(AText.data()), AText.size()};
}

} // namespace

void CheckIdentityRequest(const TIdentityRequest& ARequest) {
    if (IsBlank(ARequest.Name) || HasControlCharacter(ARequest.Name))
        throw EVarnelError("Enter a name for the identity.");
    if (!ARequest.Email.empty() && !IsPlausibleEmail(ARequest.Email))
        throw EVarnelError("The e-mail address is not valid.");
}

TNewIdentity MakeSelfSignedIdentity(const TIdentityRequest& ARequest) {
    CheckIdentityRequest(ARequest);
    TNewIdentity Identity{GenerateKey(ARequest.KeyKind), TX509Ptr(X509_new())};
    X509* Cert = Identity.Cert.get();
    if (!Cert || X509_set_version(Cert, X509_VERSION_3) != 1)
        RaiseOpenSSLError("Certificate could not be created");
    SetRandomSerial(Cert);
    SetValidity(Cert);
    X509_NAME* Subject = X509_get_subject_name(Cert);
    AddNameEntry(Subject, NID_commonName, ARequest.Name);
    if (!ARequest.Email.empty())
        AddNameEntry(Subject, NID_pkcs9_emailAddress, ARequest.Email);
    // Setting the issuer equal to the subject is what makes the certificate self-signed. The
    // public key must be in place before the subject key identifier extension below is built from
    // it.
    if (X509_set_issuer_name(Cert, Subject) != 1 || X509_set_pubkey(Cert, Identity.Key.get()) != 1)
        RaiseOpenSSLError("Certificate could not be created");
    // Both extensions are marked critical, so a verifier that does not understand them must reject
    // the certificate.
    AddExtension(Cert, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(Cert, NID_key_usage,
                 ARequest.KeyKind == TIdentityKeyKind::EcP256
                     ? "critical,digitalSignature,keyAgreement"
                     : "critical,digitalSignature,keyEncipherment");
    AddExtension(Cert, NID_subject_key_identifier, "hash");
    // Signing comes last, because any field changed after it would invalidate the signature.
    // X509_sign answers with the signature length, so zero and below count as failures.
    if (X509_sign(Cert, Identity.Key.get(), EVP_sha256()) <= 0)
        RaiseOpenSSLError("Certificate could not be signed");
    return Identity;
}

std::string PrivateKeyToPem(EVP_PKEY* AKey, const std::optional<std::string>& APassword) {
    TBioPtr Bio = NewMemoryBio();
    TPkcs8InfoPtr Info(EVP_PKEY2PKCS8(AKey));
    if (!Info)
        RaiseOpenSSLError("Private key could not be encoded");
    if (!APassword) {
        if (PEM_write_bio_PKCS8_PRIV_KEY_INFO(Bio.get(), Info.get()) != 1)
            RaiseOpenSSLError("Private key could not be encoded");
        return MemoryText(Bio.get());
    }
    // -1 selects PBES2 with the given AES-256-CBC cipher. A null salt of length 0 lets OpenSSL
    // choose a random one, and the iteration count is KeyPasswordIterations.
    TX509SigPtr Encrypted(PKCS8_encrypt_ex(-1, EVP_aes_256_cbc(), APassword->data(),
                                           static_cast<int>(APassword->size()), nullptr, 0,
                                           KeyPasswordIterations, Info.get(), nullptr, nullptr));
    if (!Encrypted || PEM_write_bio_PKCS8(Bio.get(), Encrypted.get()) != 1)
        RaiseOpenSSLError("Private key could not be encrypted");
    return MemoryText(Bio.get());
}

std::string CertificateToPem(X509* ACert) {
    TBioPtr Bio = NewMemoryBio();
    if (PEM_write_bio_X509(Bio.get(), ACert) != 1)
        RaiseOpenSSLError("Certificate could not be encoded");
    return MemoryText(Bio.get());
}

fs::path IdentityKeyFile(const fs::path& APrefix) {
    return fs::path(APrefix.string() + ".key");
}

fs::path IdentityCertificateFile(const fs::path& APrefix) {
    return fs::path(APrefix.string() + ".crt");
}

void WriteNewIdentity(const TIdentityRequest& ARequest, const fs::path& APrefix,
                      const std::optional<std::string>& APassword) {
    const fs::path KeyFile = IdentityKeyFile(APrefix);
    const fs::path CertFile = IdentityCertificateFile(APrefix);
    CheckIdentityRequest(ARequest);
    // Refused before the key is generated, which takes a moment for RSA.
    for (const fs::path& File : {KeyFile, CertFile})
        if (std::error_code Ec; fs::exists(fs::symlink_status(File, Ec)))
            throw EVarnelError("Cannot write \"" + File.string() + "\": File exists");
    const TNewIdentity Identity = MakeSelfSignedIdentity(ARequest);
    const std::string KeyPem = PrivateKeyToPem(Identity.Key.get(), APassword);
    const std::string CertPem = CertificateToPem(Identity.Cert.get());
    // The key file is written first, with owner-only mode 0600. The certificate is public and gets
    // 0644.
    WriteNewFile(KeyFile, BytesOf(KeyPem), 0600);
    try {
        WriteNewFile(CertFile, BytesOf(CertPem), 0644);
    } catch (...) {
        // Removal errors go into Ec, so the original exception is rethrown unchanged and no key is
        // left without its certificate.
        std::error_code Ec;
        fs::remove(KeyFile, Ec);
        throw;
    }
}
