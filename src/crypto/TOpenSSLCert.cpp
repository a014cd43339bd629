#include "crypto/TOpenSSLCert.h"

#include "platform/Error.h"

#include <atomic>

namespace {
std::uint64_t NextSerial() {
    static std::atomic<std::uint64_t> Counter{1};
    return Counter++;
}
[[noreturn]] void NotYet() {
    throw EVarnelError("Certificate operation not yet available.");
}
} // namespace

std::string SigAlgorithmToString(TSigAlgorithm) {
    NotYet();
}

TOpenSSLCert::TOpenSSLCert() : FSerial(NextSerial()) {}
TOpenSSLCert::TOpenSSLCert(TPkeyPtr APKey, bool AHasPrivate, TX509Ptr AX509, const std::string&)
    : FPKey(std::move(APKey)), FX509(std::move(AX509)), FHasPrivateKey(AHasPrivate),
      FSerial(NextSerial()) {}
TOpenSSLCert::~TOpenSSLCert() = default;

std::string TOpenSSLCert::GetCurveName() const {
    NotYet();
}
const EVP_MD* TOpenSSLCert::GetMessageDigest() const {
    NotYet();
}
int TOpenSSLCert::GetRawSignaturePartLength() const {
    NotYet();
}
std::string TOpenSSLCert::GetCertificateBase64() const {
    NotYet();
}
void TOpenSSLCert::PutCertificateBase64(const std::string&) {
    NotYet();
}
void TOpenSSLCert::AddFromPEMFile(const std::string&, const std::string&) {
    NotYet();
}
TBytes TOpenSSLCert::SignData(const TBytes&) const {
    NotYet();
}
bool TOpenSSLCert::VerifyData(const TBytes&, const TBytes&) const {
    NotYet();
}
std::string TOpenSSLCert::GetCertificateID() const {
    NotYet();
}
std::string TOpenSSLCert::GetDisplayName() const {
    NotYet();
}
std::string TOpenSSLCert::GetEmailAddress() const {
    NotYet();
}
std::string TOpenSSLCert::GetIssuerName() const {
    NotYet();
}
std::string TOpenSSLCert::GetKeySummary() const {
    NotYet();
}
std::string TOpenSSLCert::GetRecipientLabel() const {
    NotYet();
}
void TOpenSSLCert::ReadKeyProperties() {}
TSigAlgorithm TOpenSSLCert::DetermineSigAlg() const {
    return TSigAlgorithm::saUnknown;
}
