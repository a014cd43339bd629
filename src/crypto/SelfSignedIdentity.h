#pragma once

#include "crypto/OpenSSLHolders.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

// A person's own identity made in one step: a new key pair and a self-signed
// certificate that passes the local trust checks for every role (recipient
// certificate, sender identity, decryption identity). Shared by the window's
// "New Identity..." dialog and "varnel identity new".

enum class TIdentityKeyKind { EcP256, Rsa3072 };

struct TIdentityRequest {
    std::string Name;  // subject CN; required
    std::string Email; // subject emailAddress; left out when empty
    TIdentityKeyKind KeyKind = TIdentityKeyKind::EcP256;
};

struct TNewIdentity {
    TPkeyPtr Key;
    TX509Ptr Cert;
};

// How long a new certificate is valid.
inline constexpr std::chrono::days NewIdentityLifetime{730};

// Raises "Enter a name for the identity." or "The e-mail address is not
// valid." for what cannot go into the certificate.
void CheckIdentityRequest(const TIdentityRequest& ARequest);

// Generates the key (EC P-256 or RSA 3072) and its certificate: X.509 v3,
// valid from now for NewIdentityLifetime, subject CN and emailAddress,
// critical basicConstraints CA:FALSE, critical keyUsage digitalSignature with
// keyAgreement (EC) or keyEncipherment (RSA), subject key identifier,
// signed with SHA-256.
TNewIdentity MakeSelfSignedIdentity(const TIdentityRequest& ARequest);

// PKCS#8 PEM of the private key, encrypted with APassword (PBES2: PBKDF2
// HMAC-SHA256, AES-256-CBC) or, without one, in the clear.
std::string PrivateKeyToPem(EVP_PKEY* AKey, const std::optional<std::string>& APassword);
std::string CertificateToPem(X509* ACert);

// Makes the identity and writes "<APrefix>.key" (mode 0600) and
// "<APrefix>.crt" (mode 0644). Existing files are never replaced; when one
// file cannot be written, neither remains.
void WriteNewIdentity(const TIdentityRequest& ARequest, const std::filesystem::path& APrefix,
                      const std::optional<std::string>& APassword);

// "<APrefix>.key" and "<APrefix>.crt".
std::filesystem::path IdentityKeyFile(const std::filesystem::path& APrefix);
std::filesystem::path IdentityCertificateFile(const std::filesystem::path& APrefix);
