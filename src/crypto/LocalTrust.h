#pragma once

// The local trust rule lives in TOpenSSLCert (IsCurrentlyValid, IsCA,
// IsIssuedBy, IsSelfSigned, AllowsKeyUsage, ValidateLocalTrust, all in
// TOpenSSLCertTrust.cpp); this header
// names the roles the front ends check certificates for. The role text starts
// every trust message and selects the key-usage rule.

#include "crypto/TOpenSSLCert.h"

inline constexpr const char* TrustRoleRecipient = "recipient certificate";
inline constexpr const char* TrustRoleSender = "sender identity";
inline constexpr const char* TrustRoleDecryption = "decryption identity";

// Key-usage bits as numbered in the X.509 KeyUsage bit string.
inline constexpr int KeyUsageDigitalSignature = 0;
inline constexpr int KeyUsageKeyEncipherment = 2;
inline constexpr int KeyUsageKeyAgreement = 4;
