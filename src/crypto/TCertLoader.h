#pragma once

#include "crypto/TOpenSSLCert.h"

#include <memory>
#include <string>

using TOpenSSLCertPtr = std::unique_ptr<TOpenSSLCert>;

// The extension of a file's name, from its last dot, in ASCII lower case
// (".p12"); empty when the name has none. File kinds are told apart by it.
std::string LowerFileExtension(const std::string& AFilename);

// Turns certificate, key and identity files (PEM, DER keys, PKCS#12) and
// Base64 certificates into TOpenSSLCert objects. Every loader returns a new
// object owned by the caller; file names and passwords are UTF-8 text, and an
// empty password is passed to OpenSSL as an empty passphrase (never "none",
// which would make OpenSSL prompt on the terminal).
class TCertLoader {
public:
    TCertLoader() = delete;

    // By extension (any case): ".p12"/".pfx" as PKCS#12; ".key" as a private
    // key that needs its paired certificate file; anything else as PEM, where
    // a lone private key also needs its paired certificate file.
    static TOpenSSLCertPtr LoadFromFile(const std::string& AFilename, const std::string& APassword);

    // A private key and/or a certificate from one PEM file.
    static TOpenSSLCertPtr LoadFromPEMFile(const std::string& AFilename,
                                           const std::string& APassword);
    // Key and leaf certificate of a PKCS#12 bundle; further certificates are dropped.
    static TOpenSSLCertPtr LoadFromP12File(const std::string& AFilename,
                                           const std::string& APassword);
    // A PEM private key (with APassword) or else an unencrypted DER private key.
    static TOpenSSLCertPtr LoadPrivateKeyFromFile(const std::string& AFilename,
                                                  const std::string& APassword);

    // The file beside AKeyFilename with its base name and ".crt", ".cer" or
    // ".pem", tried in that order; never the key file itself.
    [[nodiscard]] static bool FindPairedCertificateFile(const std::string& AKeyFilename,
                                                        std::string& ACertificateFilename);

    // A DER certificate in Base64; text that is not one gives an object
    // without certificate, not a failure.
    static TOpenSSLCertPtr LoadFromBase64(const std::string& ABase64);

    // Single-purpose PEM readers.
    static TOpenSSLCertPtr LoadPrivateKeyFromPEMFile(const std::string& AFilename,
                                                     const std::string& APassword);
    static TOpenSSLCertPtr LoadCertificateFromPEMFile(const std::string& AFilename);
    // From PEM text; null when nothing was read. They raise nothing. An
    // encrypted key is not read (no passphrase is given).
    static TOpenSSLCertPtr LoadPrivateKey(const std::string& PEM);
    static TOpenSSLCertPtr LoadCertificate(const std::string& PEM);
};
