#pragma once

// The local trust rule lives in TOpenSSLCert (IsCurrentlyValid, IsCA,
// IsIssuedBy, IsSelfSigned, AllowsKeyUsage, ValidateLocalTrust, all in
// TOpenSSLCertTrust.cpp); this header
// names the roles the front ends check certificates for. The role text starts
// every trust message and selects the key-usage rule.

#include "crypto/TOpenSSLCert.h"

#include <string>

inline constexpr const char* TrustRoleRecipient = "recipient certificate";
inline constexpr const char* TrustRoleSender = "sender identity";
inline constexpr const char* TrustRoleDecryption = "decryption identity";

// Key-usage bits as numbered in the X.509 KeyUsage bit string.
inline constexpr int KeyUsageDigitalSignature = 0;
inline constexpr int KeyUsageKeyEncipherment = 2;
inline constexpr int KeyUsageKeyAgreement = 4;

// Whether the trust folder vouches for the certificate that signed a manifest.
struct TSignerTrust {
    bool Trusted = false;
    std::string Reason; // why not, when not trusted: "not in the trust folder" ...
};

// A signer is trusted when the trust folder holds its very certificate (same
// DER) or a currently valid CA certificate there issued it, and it is itself
// within its validity and allows digital signatures. Unlike the identity
// checks above, a self-signed certificate counts only when it is in the
// folder: anyone can make one with any name. Certificate files (.pem, .crt,
// .cer) that cannot be loaded are passed over.
TSignerTrust ClassifySignerCertificate(const TOpenSSLCert& ACertificate,
                                       const std::string& ATrustFolder);
