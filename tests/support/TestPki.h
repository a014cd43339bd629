#pragma once

// Keys and certificates generated at run time for tests: nothing here is
// ever written to the repository, so nothing can expire there.

#include "crypto/OpenSSLHolders.h"
#include "platform/Bytes.h"

#include <chrono>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

enum class TTestKeyKind { RSA2048, RSA3072, RSA4096, P256, P384, P521, Secp256k1, Ed25519 };

// The kind's enumerator name ("RSA2048", "P384" ...), for test lists.
void PrintTo(TTestKeyKind AKind, std::ostream* AOut);

// A key of AKind, generated once per process and slot and then shared (each
// call returns its own reference). Different slots give different keys, so a
// test that needs "another key of the same kind" asks for slot 1.
TPkeyPtr TestKey(TTestKeyKind AKind, int ASlot = 0);

// An RSA key of any size (3071, 8192 ...), cached the same way.
TPkeyPtr TestRsaKey(int ABits, int ASlot = 0);

// A new key on every call.
TPkeyPtr GenerateTestKey(TTestKeyKind AKind);

struct TTestCertOptions {
    std::string CommonName = "Varnel Test";
    std::string Organization; // subject O, left out when empty
    std::string Email;        // subject emailAddress, left out when empty
    // Validity window relative to the system clock (NowUtc); both may lie in
    // the past (expired) or in the future (not yet valid).
    std::chrono::seconds ValidFrom = -std::chrono::hours(1);
    std::chrono::seconds ValidUntil = std::chrono::hours(24 * 30);
    bool IsCA = false;     // critical basicConstraints CA:TRUE; otherwise no basicConstraints
    std::string KeyUsage;  // e.g. "digitalSignature,keyEncipherment"; empty: no extension
    bool Version1 = false; // an X.509 v1 certificate: no extensions at all
};

// A certificate with its key. Move-only.
struct TTestIdentity {
    TPkeyPtr Key;
    TX509Ptr Cert;
};

// Self-signed when AIssuer is null, otherwise signed by AIssuer's key with
// AIssuer's subject as issuer name. The identity takes over AKey.
TTestIdentity MakeIdentity(TPkeyPtr AKey, const TTestCertOptions& AOptions = {},
                           const TTestIdentity* AIssuer = nullptr);

// Encodings. A password turns on AES-256-CBC encryption of the PKCS#8 key.
std::string CertToPem(X509* ACert);
TBytes CertToDer(X509* ACert);
std::string KeyToPem(EVP_PKEY* AKey, const std::optional<std::string>& APassword = std::nullopt);
TBytes KeyToDer(EVP_PKEY* AKey, const std::optional<std::string>& APassword = std::nullopt);

// A PKCS#12 bundle. AKey and ACert may be null (a certificates-only bundle has
// no key). Without a password the bundle is neither encrypted nor MAC-protected;
// an empty password is a real (empty) password.
TBytes MakePkcs12(EVP_PKEY* AKey, X509* ACert, const std::vector<X509*>& AChain = {},
                  const std::optional<std::string>& APassword = std::nullopt);
