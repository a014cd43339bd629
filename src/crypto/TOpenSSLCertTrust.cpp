// TOpenSSLCert's fitness and local trust checks: validity period, CA and
// key-usage extensions, issuers found in the local trust folder.

#include "crypto/LocalTrust.h"

#include "crypto/OpenSSLApi.h"
#include "crypto/TCertLoader.h"
#include "platform/Clock.h"
#include "platform/Error.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <system_error>

#include <openssl/err.h>
#include <openssl/x509v3.h>

namespace {

// APart is lower case; AText may be in any case.
bool ContainsText(const std::string& AText, std::string_view APart) {
    auto Found = std::search(AText.begin(), AText.end(), APart.begin(), APart.end(),
                             [](unsigned char ATextChar, unsigned char APartChar) {
                                 return std::tolower(ATextChar) == APartChar;
                             });
    return Found != AText.end();
}

[[noreturn]] void FailTrust(const std::string& AUsage, const char* AReason) {
    throw EVarnelError(AUsage + AReason);
}

bool IsCertificateFileName(const std::filesystem::path& APath) {
    std::string Extension = LowerFileExtension(APath.filename().string());
    return Extension == ".pem" || Extension == ".crt" || Extension == ".cer";
}

// The certificate in a file; nothing when the file cannot be loaded or holds
// none, for such files simply do not count.
TOpenSSLCertPtr LoadCertificateFile(const std::filesystem::path& APath) {
    try {
        TOpenSSLCertPtr Candidate = TCertLoader::LoadFromFile(APath.string(), "");
        if (Candidate->HasCertificate())
            return Candidate;
    } catch (const std::exception&) {
    }
    return nullptr;
}

// A currently valid CA certificate that signed ACertificate.
bool IsValidIssuer(const TOpenSSLCert& ACandidate, const TOpenSSLCert& ACertificate) {
    return ACandidate.IsCA() && ACandidate.IsCurrentlyValid() &&
           ACertificate.IsIssuedBy(&ACandidate);
}

// The same certificate, byte for byte (the kid is the SHA-256 of its DER).
bool IsSameCertificate(const TOpenSSLCert& ACandidate, const TOpenSSLCert& ACertificate) {
    return ACandidate.GetCertificateID() == ACertificate.GetCertificateID();
}

using TCandidateTest = bool (*)(const TOpenSSLCert& ACandidate, const TOpenSSLCert& ACertificate);

// Whether a certificate file directly in AFolder passes ATest for ACertificate.
bool FolderHoldsFile(const std::filesystem::path& AFolder, const TOpenSSLCert& ACertificate,
                     TCandidateTest ATest) {
    std::error_code Error;
    bool Found = false;
    for (std::filesystem::directory_iterator Entry(AFolder, Error), End;
         !Found && !Error && Entry != End; Entry.increment(Error)) {
        if (!Entry->is_regular_file(Error) || !IsCertificateFileName(Entry->path()))
            continue;
        TOpenSSLCertPtr Candidate = LoadCertificateFile(Entry->path());
        Found = Candidate && ATest(*Candidate, ACertificate);
    }
    ERR_clear_error(); // skipped files leave nothing behind
    return Found;
}

bool FolderHoldsIssuer(const std::filesystem::path& AFolder, const TOpenSSLCert& ACertificate) {
    return FolderHoldsFile(AFolder, ACertificate, IsValidIssuer);
}

std::time_t NowTime() {
    return std::chrono::system_clock::to_time_t(NowUtc());
}

bool HasExpired(const TOpenSSLCert& ACertificate) {
    std::time_t Now = NowTime();
    return X509_cmp_time(X509_get0_notAfter(ACertificate.X509Cert()), &Now) < 0;
}

} // namespace

bool TOpenSSLCert::IsCurrentlyValid() const {
    if (!FX509)
        return false;
    // OpenSSL answers 0 when it cannot compare, which does not make the
    // certificate invalid.
    std::time_t Now = NowTime();
    return X509_cmp_time(X509_get0_notBefore(FX509.get()), &Now) <= 0 &&
           X509_cmp_time(X509_get0_notAfter(FX509.get()), &Now) >= 0;
}

bool TOpenSSLCert::IsCA() const {
    return FX509 && X509_check_ca(FX509.get()) > 0;
}

bool TOpenSSLCert::IsIssuedBy(const TOpenSSLCert* AIssuer) const {
    if (!FX509 || !AIssuer || !AIssuer->FX509 || !AIssuer->FPKey)
        return false;
    if (X509_NAME_cmp(X509_get_issuer_name(FX509.get()),
                      X509_get_subject_name(AIssuer->FX509.get())) != 0)
        return false;
    TDiscardOpenSSLErrors Discard; // a signature by another key is an answer, not an error
    return X509_verify(FX509.get(), AIssuer->FPKey.get()) == 1;
}

bool TOpenSSLCert::IsSelfSigned() const {
    return IsIssuedBy(this);
}

bool TOpenSSLCert::AllowsKeyUsage(int AUsageBit) const {
    if (!FX509)
        return false;
    int Found = 0;
    ASN1_BIT_STRING* Usage = nullptr;
    {
        TDiscardOpenSSLErrors Discard;
        Usage = static_cast<ASN1_BIT_STRING*>(
            X509_get_ext_d2i(FX509.get(), NID_key_usage, &Found, nullptr));
    }
    // Only a missing extension allows every usage; one that is repeated or
    // cannot be decoded allows none.
    if (!Usage)
        return Found == -1;
    bool Allowed = ASN1_BIT_STRING_get_bit(Usage, AUsageBit) == 1;
    ASN1_BIT_STRING_free(Usage);
    return Allowed;
}

void TOpenSSLCert::ValidateLocalTrust(const std::string& ACertificatesDir,
                                      const std::string& AUsage, bool ARequirePrivateKey) const {
    if (!HasCertificate())
        FailTrust(AUsage, ": no X.509 certificate is loaded.");
    if (ARequirePrivateKey && !FHasPrivateKey)
        FailTrust(AUsage, ": the selected identity does not contain a private key.");
    if (!IsCurrentlyValid())
        FailTrust(AUsage, ": certificate is not currently valid.");
    if (IsCA())
        FailTrust(AUsage, ": CA certificates cannot be used as sender or recipient identities.");
    if (ContainsText(AUsage, "sender") && !AllowsKeyUsage(KeyUsageDigitalSignature))
        FailTrust(AUsage, ": certificate key usage does not allow digital signatures.");
    if (ContainsText(AUsage, "recipient") || ContainsText(AUsage, "decryption")) {
        if (FKeyType == TKeyFamily::ctRSA && !AllowsKeyUsage(KeyUsageKeyEncipherment))
            FailTrust(AUsage, ": RSA certificate key usage does not allow key encipherment.");
        if (FKeyType == TKeyFamily::ctECC && !AllowsKeyUsage(KeyUsageKeyAgreement))
            FailTrust(AUsage, ": ECC certificate key usage does not allow key agreement.");
    }
    if (IsSelfSigned())
        return;
    std::error_code Error;
    if (!std::filesystem::is_directory(ACertificatesDir, Error))
        FailTrust(AUsage, ": local certificate directory was not found.");
    if (!FolderHoldsIssuer(ACertificatesDir, *this))
        FailTrust(AUsage, ": issuer certificate was not found as a valid local CA in the "
                          "Certificates folder.");
}

TSignerTrust ClassifySignerCertificate(const TOpenSSLCert& ACertificate,
                                       const std::string& ATrustFolder) {
    if (!ACertificate.HasCertificate())
        return {false, "no signing certificate"};
    // Where the certificate stands with the folder comes first: for an
    // outsider's certificate that is the answer that matters.
    if (!FolderHoldsFile(ATrustFolder, ACertificate, IsSameCertificate)) {
        if (ACertificate.IsSelfSigned())
            return {false, "not in the trust folder"};
        if (!FolderHoldsIssuer(ATrustFolder, ACertificate))
            return {false, "issuer not in the trust folder"};
    }
    if (!ACertificate.IsCurrentlyValid())
        return {false, HasExpired(ACertificate) ? "expired" : "not yet valid"};
    if (!ACertificate.AllowsKeyUsage(KeyUsageDigitalSignature))
        return {false, "key usage does not allow digital signatures"};
    return {true, ""};
}
