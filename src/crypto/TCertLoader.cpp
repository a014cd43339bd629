/*
 * Loads identities for TOpenSSLCert from files or text, choosing the reader by the lower-cased
 * file extension. LoadFromFile sends a file to the PKCS#12, key-file or PEM reader. When the
 * result holds a private key but no certificate, it looks up a sibling certificate file by base
 * name and merges it through TOpenSSLCert::AddFromPEMFile, which checks that key and certificate
 * fit. The file loaders clear OpenSSL's error queue before they start, so a failure reports only
 * this load's errors. An object without a private key but with a certificate carries that
 * certificate's public key, with HasPrivateKey false.
 */
#include "crypto/TCertLoader.h"

#include "crypto/OpenSSLApi.h"
#include "platform/Error.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>

namespace {

std::string FileNamePart(const std::string& APath) {
    std::size_t Slash = APath.find_last_of('/');
    return Slash == std::string::npos ? APath : APath.substr(Slash + 1);
}

std::string LowerAscii(std::string AText) {
    std::transform(AText.begin(), AText.end(), AText.begin(),
                   [](unsigned char C) { return static_cast<char>(std::tolower(C)); });
    return AText;
}

// Position of the extension's dot in APath, or npos; a dot in a folder name
// does not count.
std::size_t ExtensionStart(const std::string& APath) {
    // Example: in "certs.d/id" the last dot stands before the last slash, so the answer is npos;
    // "certs.d/id.Key" gives the position of ".Key".
    std::size_t Dot = APath.find_last_of('.');
    std::size_t Slash = APath.find_last_of('/');
    if (Dot == std::string::npos || (Slash != std::string::npos && Dot < Slash))
        return std::string::npos;
    return Dot;
}

bool IsExistingFile(const std::string& APath) {
    std::error_code Error;
    return std::filesystem::is_regular_file(APath, Error);
}

// Answers an open file BIO; when BIO_new_file fails, AFailure is handed to RaiseOpenSSLError.
TBioPtr OpenFileBio(const std::string& AFilename, const char* AMode, const char* AFailure) {
    TBioPtr Bio(BIO_new_file(AFilename.c_str(), AMode));
    if (!Bio)
        RaiseOpenSSLError(AFailure);
    return Bio;
}

// The password is always handed over, even when empty: without it OpenSSL's
// default callback would prompt on the terminal for an encrypted key.
TPkeyPtr ReadPEMPrivateKey(BIO* ABio, const std::string& APassword) {
    return TPkeyPtr(
        PEM_read_bio_PrivateKey(ABio, nullptr, nullptr, const_cast<char*>(APassword.c_str())));
}

// A certificate anywhere in the file, whatever stands before it.
TX509Ptr ReadPEMCertificateFromStart(BIO* ABio) {
    // Rewinds first because the key read has already moved the BIO past the blocks it scanned; a
    // failed rewind gives no certificate.
    if (BIO_reset(ABio) != 0) // file BIOs answer 0 on success
        return nullptr;
    return TX509Ptr(PEM_read_bio_X509(ABio, nullptr, nullptr, nullptr));
}

bool KeyFitsCertificate(X509* ACert, EVP_PKEY* AKey) {
    TDiscardOpenSSLErrors Discard;
    return X509_check_private_key(ACert, AKey) == 1;
}

TOpenSSLCertPtr NewPrivateKeyObject(TPkeyPtr AKey, const std::string& AFilename) {
    return std::make_unique<TOpenSSLCert>(std::move(AKey), true, nullptr, AFilename);
}

// Refuses every passphrase request, so an encrypted key is simply not read.
int RefusePassphrase(char*, int, int, void*) {
    return -1;
}

// A memory BIO over AText's own bytes, so AText must outlive the returned BIO.
TBioPtr TextBio(const std::string& AText) {
    return TBioPtr(BIO_new_mem_buf(AText.data(), static_cast<int>(AText.size())));
}

// Used when a key came without a certificate: the paired file is merged with an empty password,
// and AddFromPEMFile refuses a certificate that does not fit the key.
void AttachPairedCertificate(TOpenSSLCert& AObject, const std::string& AKeyFilename) {
    std::string CertificateFile;
    if (!TCertLoader::FindPairedCertificateFile(AKeyFilename, CertificateFile))
        throw EVarnelError("Private key \"" + FileNamePart(AKeyFilename) +
                           "\" requires a matching certificate file with the same base name "
                           "(.crt, .cer, or .pem).");
    AObject.AddFromPEMFile(CertificateFile, "");
}

} // namespace

// Example: "Keys/ID.P12" gives ".p12"; "README" and "v1.0/readme" both give empty text.
std::string LowerFileExtension(const std::string& AFilename) {
    std::size_t Dot = ExtensionStart(AFilename);
    return Dot == std::string::npos ? std::string() : LowerAscii(AFilename.substr(Dot));
}

// PKCS#12 results are returned as they are; only the key-file and PEM paths can end up needing a
// paired certificate.
TOpenSSLCertPtr TCertLoader::LoadFromFile(const std::string& AFilename,
                                          const std::string& APassword) {
    std::string Extension = LowerFileExtension(AFilename);
    if (Extension == ".p12" || Extension == ".pfx")
        return LoadFromP12File(AFilename, APassword);
    TOpenSSLCertPtr Object = Extension == ".key" ? LoadPrivateKeyFromFile(AFilename, APassword)
                                                 : LoadFromPEMFile(AFilename, APassword);
    // A ".key" file always yields a key without a certificate, so it always needs the pair; a PEM
    // file needs it only when it held a lone private key. A missing pair raises instead of
    // returning the key alone.
    if (Object->HasPrivateKey() && !Object->HasCertificate())
        AttachPairedCertificate(*Object, AFilename);
    return Object;
}

bool TCertLoader::FindPairedCertificateFile(const std::string& AKeyFilename,
                                            std::string& ACertificateFilename) {
    ACertificateFilename.clear();
    // Without an extension the whole name is the base. Example: for "id.PEM" the base is "id";
    // "id.crt" and "id.cer" are tried, and "id.pem" is skipped as the key file itself by the
    // case-insensitive comparison.
    std::string Base = AKeyFilename.substr(0, ExtensionStart(AKeyFilename));
    for (const char* Extension : {".crt", ".cer", ".pem"}) {
        std::string Candidate = Base + Extension;
        if (LowerAscii(Candidate) == LowerAscii(AKeyFilename))
            continue;
        if (IsExistingFile(Candidate)) {
            ACertificateFilename = Candidate;
            return true;
        }
    }
    return false;
}

TOpenSSLCertPtr TCertLoader::LoadFromPEMFile(const std::string& AFilename,
                                             const std::string& APassword) {
    ERR_clear_error(); // a failure reports this load's errors, not older ones
    TBioPtr Bio = OpenFileBio(AFilename, "r", "Open PEM file failed");
    // The key is read first; HasPrivateKey records this before Key may be refilled with the
    // certificate's public key below.
    TPkeyPtr Key = ReadPEMPrivateKey(Bio.get(), APassword);
    bool HasPrivateKey = Key != nullptr;
    TX509Ptr Certificate = ReadPEMCertificateFromStart(Bio.get());
    // A certificate-only file gets the certificate's public key, so the object can still verify
    // signatures.
    if (!Key && Certificate)
        Key.reset(X509_get_pubkey(Certificate.get()));
    if (!Key && !Certificate)
        RaiseOpenSSLError("Load PEM file failed");
    // A key and a certificate of different identities in one file would sign
    // manifests that nobody can verify against that certificate.
    if (HasPrivateKey && Certificate && !KeyFitsCertificate(Certificate.get(), Key.get()))
        throw EVarnelError("Security Error: Certificate does not match current Private Key.");
    ERR_clear_error(); // the block kind that was absent is no error
    return std::make_unique<TOpenSSLCert>(std::move(Key), HasPrivateKey, std::move(Certificate),
                                          AFilename);
}

TOpenSSLCertPtr TCertLoader::LoadPrivateKeyFromFile(const std::string& AFilename,
                                                    const std::string& APassword) {
    ERR_clear_error();
    // The PEM attempt sits in its own scope so its text-mode BIO is closed before the file is
    // reopened in binary mode. Its errors are saved because they, not the DER ones, go into the
    // message.
    std::string PEMErrors;
    {
        TBioPtr Bio = OpenFileBio(AFilename, "r", "Open private key file failed");
        if (TPkeyPtr Key = ReadPEMPrivateKey(Bio.get(), APassword))
            return NewPrivateKeyObject(std::move(Key), AFilename);
        PEMErrors = GetOpenSSLErrors();
    }
    TBioPtr Bio = OpenFileBio(AFilename, "rb", "Open DER private key file failed");
    // No passphrase is given here, so only an unencrypted DER key is read.
    if (TPkeyPtr Key{d2i_PrivateKey_bio(Bio.get(), nullptr)}) {
        ERR_clear_error();
        return NewPrivateKeyObject(std::move(Key), AFilename);
    }
    ERR_clear_error(); // the DER attempt's errors say nothing the PEM ones do not
    throw EVarnelError("Load private key failed. PEM/DER private key was not decoded. OpenSSL: " +
                       PEMErrors);
}

TOpenSSLCertPtr TCertLoader::LoadFromP12File(const std::string& AFilename,
                                             const std::string& APassword) {
    ERR_clear_error();
    TBioPtr Bio = OpenFileBio(AFilename, "rb", "Open PKCS12 file failed");
    TPkcs12Ptr Bundle(d2i_PKCS12_bio(Bio.get(), nullptr));
    if (!Bundle)
        RaiseOpenSSLError("P12 Read Failed");
    EVP_PKEY* RawKey = nullptr;
    X509* RawCertificate = nullptr;
    STACK_OF(X509)* RawChain = nullptr;
    int Parsed = PKCS12_parse(Bundle.get(), APassword.c_str(), &RawKey, &RawCertificate, &RawChain);
    // The raw outputs are wrapped right after parsing, before the result is checked, so whatever
    // PKCS12_parse handed over is owned even when the parse is reported as failed. Chain is held
    // only until return, and its certificates are not put into the object.
    TPkeyPtr Key(RawKey);
    TX509Ptr Certificate(RawCertificate);
    TX509StackPtr Chain(RawChain);
    if (Parsed != 1)
        RaiseOpenSSLError("P12 Parse Failed");
    // OpenSSL names a leaf only by its key; a bundle without key hands every
    // certificate over as "further", and its first one is the bundle's certificate.
    if (!Key && !Certificate && Chain && sk_X509_num(Chain.get()) > 0)
        Certificate.reset(sk_X509_shift(Chain.get()));
    bool HasPrivateKey = Key != nullptr;
    // Without a private key the object carries the certificate's public key,
    // as every other loader does.
    if (!Key && Certificate)
        Key.reset(X509_get_pubkey(Certificate.get()));
    ERR_clear_error();
    return std::make_unique<TOpenSSLCert>(std::move(Key), HasPrivateKey, std::move(Certificate),
                                          AFilename);
}

// Never null: bad Base64 or DER that is not a certificate gives an empty object, as
// PutCertificateBase64 leaves it.
TOpenSSLCertPtr TCertLoader::LoadFromBase64(const std::string& ABase64) {
    auto Object = std::make_unique<TOpenSSLCert>();
    Object->PutCertificateBase64(ABase64);
    return Object;
}

TOpenSSLCertPtr TCertLoader::LoadPrivateKeyFromPEMFile(const std::string& AFilename,
                                                       const std::string& APassword) {
    ERR_clear_error();
    TBioPtr Bio(BIO_new_file(AFilename.c_str(), "r"));
    // A file that cannot be opened and one without a readable key both end in "Load Key Failed".
    TPkeyPtr Key = Bio ? ReadPEMPrivateKey(Bio.get(), APassword) : nullptr;
    if (!Key)
        RaiseOpenSSLError("Load Key Failed");
    return NewPrivateKeyObject(std::move(Key), AFilename);
}

TOpenSSLCertPtr TCertLoader::LoadCertificateFromPEMFile(const std::string& AFilename) {
    ERR_clear_error();
    TBioPtr Bio(BIO_new_file(AFilename.c_str(), "r"));
    // As with the key reader, an open failure and a missing certificate share one message.
    TX509Ptr Certificate(Bio ? PEM_read_bio_X509(Bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!Certificate)
        RaiseOpenSSLError("Load Cert Failed");
    TPkeyPtr Key(X509_get_pubkey(Certificate.get()));
    return std::make_unique<TOpenSSLCert>(std::move(Key), false, std::move(Certificate), AFilename);
}

TOpenSSLCertPtr TCertLoader::LoadPrivateKey(const std::string& PEM) {
    TPkeyPtr Key;
    {
        TDiscardOpenSSLErrors Discard; // raises nothing, so it leaves nothing queued either
        TBioPtr Bio = TextBio(PEM);
        // RefusePassphrase keeps OpenSSL's default callback from prompting, so an encrypted key
        // just yields null.
        Key.reset(Bio ? PEM_read_bio_PrivateKey(Bio.get(), nullptr, RefusePassphrase, nullptr)
                      : nullptr);
    }
    // The empty source name leaves a certificate-less key without a name, so its display name
    // falls back to the serial.
    return Key ? NewPrivateKeyObject(std::move(Key), "") : nullptr;
}

TOpenSSLCertPtr TCertLoader::LoadCertificate(const std::string& PEM) {
    TX509Ptr Certificate;
    {
        TDiscardOpenSSLErrors Discard;
        TBioPtr Bio = TextBio(PEM);
        Certificate.reset(Bio ? PEM_read_bio_X509(Bio.get(), nullptr, nullptr, nullptr) : nullptr);
    }
    if (!Certificate)
        return nullptr;
    // The certificate's public key is attached so the object can verify, with HasPrivateKey false.
    TPkeyPtr Key(X509_get_pubkey(Certificate.get()));
    return std::make_unique<TOpenSSLCert>(std::move(Key), false, std::move(Certificate), "");
}
