/*
 * Implements an identity object that holds an OpenSSL key and/or an X.509 certificate, and derives
 * from the key its family, bit size, signature algorithm and digest. ReadKeyProperties recomputes
 * these derived fields; it runs at construction, after a certificate is read from Base64, and at
 * the end of a PEM merge. Signing needs a real private key. Verification works with the
 * certificate's public key, which is put in FPKey whenever a certificate arrives and no private
 * key is held. Naming methods build labels from the certificate subject, falling back to the
 * source file name and then to a per-object serial.
 */
#include "crypto/TOpenSSLCert.h"

#include "crypto/Base64.h"
#include "crypto/Hex.h"
#include "crypto/OpenSSLApi.h"
#include "platform/Error.h"

#include <atomic>
#include <cstdio>

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/pem.h>

namespace {

// A process-wide counter starting at 1; the atomic increment gives each object its own serial,
// even when objects are made on several threads.
std::uint64_t NextSerial() {
    static std::atomic<std::uint64_t> Counter{1};
    return Counter++;
}

std::string FileNamePart(const std::string& APath) {
    std::size_t Slash = APath.find_last_of('/');
    return Slash == std::string::npos ? APath : APath.substr(Slash + 1);
}

// The first entry of ANid in AName as UTF-8, or empty text.
std::string NameEntryText(const X509_NAME* AName, int ANid) {
    if (AName == nullptr)
        return {};
    // A start of -1 searches from the first entry, so with repeated entries (say two CNs) only the
    // first is used.
    int Index = X509_NAME_get_index_by_NID(AName, ANid, -1);
    if (Index < 0)
        return {};
    ASN1_STRING* Data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(AName, Index));
    unsigned char* Utf8 = nullptr;
    // ASN1_STRING_to_UTF8 allocates the UTF-8 copy, which is freed once it has been copied into
    // Text.
    int Length = ASN1_STRING_to_UTF8(&Utf8, Data);
    if (Length < 0)
        return {};
    std::string Text(reinterpret_cast<char*>(Utf8), static_cast<std::size_t>(Length));
    OPENSSL_free(Utf8);
    return Text;
}

// snprintf cuts output longer than 63 characters; the single-int patterns used here stay well
// below that.
std::string Formatted(const char* APattern, int AValue) {
    char Buffer[64];
    std::snprintf(Buffer, sizeof Buffer, APattern, AValue);
    return Buffer;
}

bool KeyFitsCertificate(X509* ACert, EVP_PKEY* AKey) {
    TDiscardOpenSSLErrors Discard;
    return X509_check_private_key(ACert, AKey) == 1;
}

} // namespace

std::string SigAlgorithmToString(TSigAlgorithm AAlgorithm) {
    switch (AAlgorithm) {
    case TSigAlgorithm::saES256:
        return "ES256";
    case TSigAlgorithm::saES384:
        return "ES384";
    case TSigAlgorithm::saES512:
        return "ES512";
    case TSigAlgorithm::saRS256:
        return "RS256";
    case TSigAlgorithm::saRS384:
        return "RS384";
    case TSigAlgorithm::saRS512:
        return "RS512";
    // saUnknown, and any value outside the listed enumerators, falls through to "UNKNOWN".
    case TSigAlgorithm::saUnknown:
        break;
    }
    return "UNKNOWN";
}

TOpenSSLCert::TOpenSSLCert() : FSerial(NextSerial()) {}

// A serial is drawn for every object, including empty ones.
TOpenSSLCert::TOpenSSLCert(TPkeyPtr APKey, bool AHasPrivate, TX509Ptr AX509,
                           const std::string& ASourceFile)
    : FPKey(std::move(APKey)), FX509(std::move(AX509)), FHasPrivateKey(AHasPrivate),
      FSourceFileName(FileNamePart(ASourceFile)), FSerial(NextSerial()) {
    ReadKeyProperties();
    FSigAlg = DetermineSigAlg();
}

TOpenSSLCert::~TOpenSSLCert() = default;

void TOpenSSLCert::ReadKeyProperties() {
    if (!FPKey)
        return;
    FBits = EVP_PKEY_get_bits(FPKey.get());
    // Only RSA and EC are told apart; any other key type keeps its bit size but gets ctUnknown and
    // therefore saUnknown.
    switch (EVP_PKEY_get_base_id(FPKey.get())) {
    case EVP_PKEY_RSA:
        FKeyType = TKeyFamily::ctRSA;
        break;
    case EVP_PKEY_EC:
        FKeyType = TKeyFamily::ctECC;
        break;
    default:
        FKeyType = TKeyFamily::ctUnknown;
    }
    FSigAlg = DetermineSigAlg();
}

// Example: RSA-2048 gives RS256, RSA-3072 gives RS384, and RSA-4096 or larger gives RS512. EC keys
// map by their normalized curve name; an unlisted curve or any other family gives saUnknown.
TSigAlgorithm TOpenSSLCert::DetermineSigAlg() const {
    if (FKeyType == TKeyFamily::ctRSA) {
        if (FBits >= 4096)
            return TSigAlgorithm::saRS512;
        return FBits < 3072 ? TSigAlgorithm::saRS256 : TSigAlgorithm::saRS384;
    }
    if (FKeyType == TKeyFamily::ctECC) {
        std::string Curve = GetCurveName();
        if (Curve == "P-256")
            return TSigAlgorithm::saES256;
        if (Curve == "P-384")
            return TSigAlgorithm::saES384;
        if (Curve == "P-521")
            return TSigAlgorithm::saES512;
    }
    return TSigAlgorithm::saUnknown;
}

std::string TOpenSSLCert::GetCurveName() const {
    if (FKeyType != TKeyFamily::ctECC || !FPKey)
        return {};
    char Group[64] = {};
    // The group name is written into a zeroed 64-byte buffer; if OpenSSL does not report one, the
    // answer is empty text.
    if (EVP_PKEY_get_utf8_string_param(FPKey.get(), OSSL_PKEY_PARAM_GROUP_NAME, Group, sizeof Group,
                                       nullptr) != 1)
        return {};
    std::string Name = Group;
    // OpenSSL may report either the SEC/X9.62 name or the NIST name; both are mapped to the NIST
    // form that DetermineSigAlg compares against.
    if (Name == "secp384r1" || Name == "P-384")
        return "P-384";
    if (Name == "prime256v1" || Name == "P-256")
        return "P-256";
    if (Name == "secp521r1" || Name == "P-521")
        return "P-521";
    return Name;
}

const EVP_MD* TOpenSSLCert::GetMessageDigest() const {
    switch (FSigAlg) {
    case TSigAlgorithm::saES384:
    case TSigAlgorithm::saRS384:
        return EVP_sha384();
    case TSigAlgorithm::saES512:
    case TSigAlgorithm::saRS512:
        return EVP_sha512();
    // saUnknown and both 256 algorithms land here.
    default:
        return EVP_sha256();
    }
}

int TOpenSSLCert::GetRawSignaturePartLength() const {
    // Rounds bits up to whole bytes: P-256 gives 32, P-384 gives 48, and P-521 gives (521 + 7) / 8
    // = 66.
    return (FBits + 7) / 8;
}

std::string TOpenSSLCert::GetCertificateBase64() const {
    if (!FX509)
        return {};
    // The certificate is serialized as DER into a memory BIO; any failure or an empty buffer
    // answers empty text rather than raising.
    TBioPtr Bio(BIO_new(BIO_s_mem()));
    if (!Bio || i2d_X509_bio(Bio.get(), FX509.get()) != 1)
        return {};
    const char* Data = nullptr;
    std::size_t Size = GetMemBIOData(Bio.get(), &Data);
    return Size == 0 ? std::string() : BytesToBase64(TBytes(Data, Data + Size));
}

void TOpenSSLCert::PutCertificateBase64(const std::string& ABase64) {
    // Everything is cleared first, so invalid Base64 or DER leaves neither key nor certificate;
    // family, bits and algorithm are recomputed only when a certificate was read.
    FX509.reset();
    FPKey.reset();
    FHasPrivateKey = false;
    TBytes Der = Base64ToBytes(ABase64);
    if (Der.empty())
        return;
    TDiscardOpenSSLErrors Discard; // not a certificate is an answer here, not an error
    const unsigned char* Cursor = Der.data();
    // d2i_X509 moves Cursor past the bytes it consumed; any data after the certificate is not
    // looked at.
    TX509Ptr Cert(d2i_X509(nullptr, &Cursor, static_cast<long>(Der.size())));
    if (!Cert)
        return;
    FPKey.reset(X509_get_pubkey(Cert.get()));
    FX509 = std::move(Cert);
    ReadKeyProperties();
}

void TOpenSSLCert::AddFromPEMFile(const std::string& AFilename, const std::string& APassword) {
    TBioPtr Bio(BIO_new_file(AFilename.c_str(), "r"));
    if (!Bio)
        RaiseOpenSSLError("Open PEM file failed");
    TPkeyPtr NewKey;
    TX509Ptr NewCert;
    {
        TDiscardOpenSSLErrors Discard; // a file without a key or without a certificate is fine
        NewKey.reset(PEM_read_bio_PrivateKey(Bio.get(), nullptr, nullptr,
                                             const_cast<char*>(APassword.c_str())));
        if (BIO_reset(Bio.get()) == 0) // file BIOs answer 0 on success
            NewCert.reset(PEM_read_bio_X509(Bio.get(), nullptr, nullptr, nullptr));
    }
    // The certificate is handled before the key. If a private key is already held, the new
    // certificate must fit it; if not, the certificate's public key replaces FPKey. When the file
    // holds both, the key step below checks the new key against this new certificate and then
    // replaces the public key with it.
    if (NewCert) {
        if (FHasPrivateKey && !KeyFitsCertificate(NewCert.get(), FPKey.get()))
            throw EVarnelError("Security Error: Certificate does not match current Private Key.");
        FX509 = std::move(NewCert);
        FSourceFileName = FileNamePart(AFilename);
        if (!FHasPrivateKey)
            FPKey.reset(X509_get_pubkey(FX509.get()));
    }
    if (NewKey) {
        if (FX509 && !KeyFitsCertificate(FX509.get(), NewKey.get()))
            throw EVarnelError("Security Error: Private Key does not match current Certificate.");
        FPKey = std::move(NewKey);
        FHasPrivateKey = true;
    }
    // Re-derives family, bits and algorithm from whatever key is now held.
    ReadKeyProperties();
    // Raises only when the object ends up with neither; a file that adds nothing to an object
    // already holding something does not raise.
    if (!FPKey && !FX509)
        throw EVarnelError("No certificate or private key found in PEM file.");
}

TBytes TOpenSSLCert::SignData(const TBytes& AData) const {
    if (!FHasPrivateKey)
        throw EVarnelError("Private key required.");
    TMdCtxPtr Ctx(EVP_MD_CTX_new());
    if (!Ctx ||
        EVP_DigestSignInit(Ctx.get(), nullptr, GetMessageDigest(), nullptr, FPKey.get()) != 1)
        RaiseOpenSSLError("SignInit");
    if (EVP_DigestSignUpdate(Ctx.get(), AData.data(), AData.size()) != 1)
        RaiseOpenSSLError("SignUpdate");
    // The first EVP_DigestSignFinal only reports the maximum size. The second writes the signature
    // and its real length, which for DER ECDSA can be shorter, hence the resize.
    std::size_t Size = 0;
    if (EVP_DigestSignFinal(Ctx.get(), nullptr, &Size) != 1)
        RaiseOpenSSLError("SignFinal");
    TBytes Signature(Size);
    if (EVP_DigestSignFinal(Ctx.get(), Signature.data(), &Size) != 1)
        RaiseOpenSSLError("SignFinal");
    Signature.resize(Size);
    return Signature;
}

bool TOpenSSLCert::VerifyData(const TBytes& AData, const TBytes& ASignature) const {
    // No key or an empty signature answers false before OpenSSL is called; a public key alone is
    // enough to verify.
    if (!FPKey || ASignature.empty())
        return false;
    TDiscardOpenSSLErrors Discard; // a bad signature is an answer, not an error
    TMdCtxPtr Ctx(EVP_MD_CTX_new());
    // The && chain stops at the first failing step, so any failure reads as not verified.
    return Ctx &&
           EVP_DigestVerifyInit(Ctx.get(), nullptr, GetMessageDigest(), nullptr, FPKey.get()) ==
               1 &&
           EVP_DigestVerifyUpdate(Ctx.get(), AData.data(), AData.size()) == 1 &&
           EVP_DigestVerifyFinal(Ctx.get(), ASignature.data(), ASignature.size()) == 1;
}

std::string TOpenSSLCert::GetCertificateID() const {
    if (!FX509)
        return GetDisplayName();
    unsigned char* Der = nullptr;
    // With Der null, i2d_X509 allocates the encoding itself; it is freed right after hashing.
    int Length = i2d_X509(FX509.get(), &Der);
    if (Length <= 0)
        return GetDisplayName();
    TBytes Digest(EVP_MAX_MD_SIZE);
    unsigned int DigestLength = 0;
    int Ok = EVP_Digest(Der, static_cast<std::size_t>(Length), Digest.data(), &DigestLength,
                        EVP_sha256(), nullptr);
    OPENSSL_free(Der);
    if (Ok != 1 || DigestLength == 0)
        return GetDisplayName();
    Digest.resize(DigestLength);
    return BytesToHex(Digest);
}

std::string TOpenSSLCert::GetDisplayName() const {
    if (FX509) {
        const X509_NAME* Subject = X509_get_subject_name(FX509.get());
        // Subject CN comes first, then the subject e-mail entry, then the source file name. An
        // object with none of these gets "UnknownRecipient_" and the serial as at least eight hex
        // digits; for example, serial 26 gives "UnknownRecipient_0000001A".
        for (int Nid : {NID_commonName, NID_pkcs9_emailAddress}) {
            std::string Name = NameEntryText(Subject, Nid);
            if (!Name.empty())
                return Name;
        }
    }
    if (!FSourceFileName.empty())
        return FSourceFileName;
    char Buffer[40];
    std::snprintf(Buffer, sizeof Buffer, "UnknownRecipient_%08llX",
                  static_cast<unsigned long long>(FSerial));
    return Buffer;
}

std::string TOpenSSLCert::GetEmailAddress() const {
    return FX509 ? NameEntryText(X509_get_subject_name(FX509.get()), NID_pkcs9_emailAddress)
                 : std::string();
}

std::string TOpenSSLCert::GetIssuerName() const {
    return FX509 ? NameEntryText(X509_get_issuer_name(FX509.get()), NID_commonName) : std::string();
}

// Bits are printed for RSA and unknown keys; an EC key shows only its curve, which is empty when
// its group could not be read.
std::string TOpenSSLCert::GetKeySummary() const {
    if (FKeyType == TKeyFamily::ctRSA)
        return Formatted("RSA-%d", FBits);
    if (FKeyType == TKeyFamily::ctECC)
        return GetCurveName();
    return Formatted("Unknown-%d", FBits);
}

std::string TOpenSSLCert::GetRecipientLabel() const {
    std::string Label = GetDisplayName();
    std::string Email = GetEmailAddress();
    if (!Email.empty())
        Label += " <" + Email + ">";
    Label += " | " + GetKeySummary();
    std::string Issuer = GetIssuerName();
    if (!Issuer.empty())
        Label += " | issuer: " + Issuer;
    std::string Id = GetCertificateID();
    // Ids of up to 12 characters are shown whole; a 64-digit kid shows its first 12 digits
    // followed by "...". A fallback display name used as the id is cut the same way.
    Label += " | kid: " + (Id.size() < 13 ? Id : Id.substr(0, 12) + "...");
    return Label;
}
