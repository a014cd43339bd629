#pragma once

#include "crypto/TOpenSSLCert.h"
#include "support/TestPki.h"

#include <filesystem>
#include <memory>
#include <string>

// A TOpenSSLCert holding its own references to an identity's key and
// certificate. Without AWithPrivateKey only the public key is usable, as for
// a recipient certificate. ASourceFile names the file it "came from".
std::unique_ptr<TOpenSSLCert> CertObject(const TTestIdentity& AIdentity, bool AWithPrivateKey,
                                         const std::string& ASourceFile = "");

// Writes an identity as files: "<name>.crt" (certificate) and "<name>.pem"
// (certificate and key, the key encrypted when APassword is given).
void WriteIdentityFiles(const TTestIdentity& AIdentity, const std::filesystem::path& AFolder,
                        const std::string& AName,
                        const std::optional<std::string>& APassword = std::nullopt);
