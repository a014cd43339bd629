#pragma once

#include "crypto/OpenSSLHolders.h"
#include "platform/Bytes.h"

#include <cstdint>
#include <string>

// Family of a held key.
enum class TKeyFamily : std::uint8_t { ctUnknown, ctRSA, ctECC };

// Signature algorithm a key signs with, as recorded by a manifest's root signature.
enum class TSigAlgorithm : std::uint8_t {
    saUnknown,
    saES256,
    saES384,
    saES512,
    saRS256,
    saRS384,
    saRS512
};

// "ES256" ... "RS512"; "UNKNOWN" for saUnknown.
std::string SigAlgorithmToString(TSigAlgorithm AAlgorithm);

// One identity: an X.509 certificate, a key, or both. Owns its OpenSSL
// objects; other code borrows PKey()/X509Cert() for single calls and never
// frees them. Defined in TOpenSSLCert.cpp, but for the fitness and local
// trust checks, which are in TOpenSSLCertTrust.cpp.
class TOpenSSLCert {
public:
    // An object without key or certificate (ctUnknown, 0 bits, saUnknown).
    TOpenSSLCert();
    // Takes ownership of APKey and AX509 (either may be null). ASourceFile is
    // reduced to its last path component.
    TOpenSSLCert(TPkeyPtr APKey, bool AHasPrivate, TX509Ptr AX509, const std::string& ASourceFile);
    virtual ~TOpenSSLCert();

    TOpenSSLCert(const TOpenSSLCert&) = delete;
    TOpenSSLCert& operator=(const TOpenSSLCert&) = delete;

    // Borrowed views; null when absent.
    EVP_PKEY* PKey() const { return FPKey.get(); }
    X509* X509Cert() const { return FX509.get(); }

    TKeyFamily KeyType() const { return FKeyType; }
    int Bits() const { return FBits; }
    bool HasPrivateKey() const { return FHasPrivateKey; }
    const std::string& SourceFileName() const { return FSourceFileName; }
    bool HasCertificate() const { return FX509 != nullptr; }

    // "P-256", "P-384", "P-521", or OpenSSL's group name for other curves;
    // empty for non-EC keys.
    std::string GetCurveName() const;
    TSigAlgorithm GetSigAlg() const { return FSigAlg; }
    // SHA-384/512 for the 384/512 algorithms, SHA-256 otherwise.
    const EVP_MD* GetMessageDigest() const;
    // Bytes of r (and of s) in the raw ECDSA signature form: (bits + 7) / 8.
    int GetRawSignaturePartLength() const;

    // DER of the certificate in Base64 on one line; empty without certificate.
    std::string GetCertificateBase64() const;
    // Replaces certificate and key by the DER certificate in ABase64 (public
    // key only). Input that is not a certificate leaves the object empty.
    void PutCertificateBase64(const std::string& ABase64);
    // Merges the private key and/or certificate of a PEM file into the object,
    // refusing a certificate or key that does not fit what is already held.
    void AddFromPEMFile(const std::string& AFilename, const std::string& APassword);

    // OpenSSL's native signature with the key's digest (PKCS#1 v1.5 for RSA,
    // DER ECDSA for EC). Raises "Private key required." without private key.
    TBytes SignData(const TBytes& AData) const;
    [[nodiscard]] bool VerifyData(const TBytes& AData, const TBytes& ASignature) const;

    // kid: SHA-256 of the certificate's DER as 64 upper-case hex digits;
    // GetDisplayName() when there is no certificate.
    std::string GetCertificateID() const;
    std::string GetDisplayName() const;
    std::string GetEmailAddress() const;
    std::string GetIssuerName() const;
    // "RSA-3072", the curve name, or "Unknown-<bits>".
    std::string GetKeySummary() const;
    // "name [<email>] | summary [| issuer: CN] | kid: 0123456789AB..."
    std::string GetRecipientLabel() const;

    // Fitness and local trust checks (implemented with the trust rules).
    bool IsCurrentlyValid() const;
    bool IsCA() const;
    bool IsIssuedBy(const TOpenSSLCert* AIssuer) const;
    bool IsSelfSigned() const;
    bool AllowsKeyUsage(int AUsageBit) const;
    void ValidateLocalTrust(const std::string& ACertificatesDir, const std::string& AUsage,
                            bool ARequirePrivateKey) const;

private:
    void ReadKeyProperties();
    TSigAlgorithm DetermineSigAlg() const;

    TPkeyPtr FPKey;
    TX509Ptr FX509;
    TKeyFamily FKeyType = TKeyFamily::ctUnknown;
    int FBits = 0;
    bool FHasPrivateKey = false;
    TSigAlgorithm FSigAlg = TSigAlgorithm::saUnknown;
    std::string FSourceFileName;
    // Distinguishes key-less, certificate-less, nameless objects in lists.
    std::uint64_t FSerial;
};
