/*
 * Builds TOpenSSLCert objects from test identities and writes identities out as PEM files. The
 * certificate object takes counted references to the identity's key and certificate, so the
 * identity's own handles stay usable after the object is destroyed.
 */
#include "support/CertObjects.h"

#include "support/TestFolder.h"

std::unique_ptr<TOpenSSLCert> CertObject(const TTestIdentity& AIdentity, bool AWithPrivateKey,
                                         const std::string& ASourceFile) {
    // Each up_ref adds the reference the new object will hold, leaving the identity's references
    // intact.
    EVP_PKEY_up_ref(AIdentity.Key.get());
    X509_up_ref(AIdentity.Cert.get());
    return std::make_unique<TOpenSSLCert>(TPkeyPtr(AIdentity.Key.get()), AWithPrivateKey,
                                          TX509Ptr(AIdentity.Cert.get()), ASourceFile);
}

void WriteIdentityFiles(const TTestIdentity& AIdentity, const std::filesystem::path& AFolder,
                        const std::string& AName, const std::optional<std::string>& APassword) {
    const std::string CertPem = CertToPem(AIdentity.Cert.get());
    WriteFileText(AFolder / (AName + ".crt"), CertPem);
    // The .pem file holds the certificate text followed by the key, so one file carries both.
    WriteFileText(AFolder / (AName + ".pem"), CertPem + KeyToPem(AIdentity.Key.get(), APassword));
}
