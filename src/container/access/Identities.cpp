/*
 * Loads and checks the certificates and identities an operation uses, raising EVarnelError with
 * messages that name the role. LoadIdentityWithPrompt tries the given password, then at most one
 * prompted password. It treats a PEM file whose private key block did not open as a failed load.
 * Recipient certificates and identities each pass ValidateLocalTrust against a trust folder.
 * GatherRecipients builds the access list with the sender first and drops any recipient sharing
 * its kid.
 */
#include "container/access/Identities.h"

#include "container/manifest/SafeFileName.h"
#include "crypto/TOpenSSLCert.h"
#include "platform/Error.h"
#include "platform/TFile.h"
#include "platform/TextCompare.h"

namespace {

// True when a PEM file holds a private key block, readable or not. A file
// that cannot be read holds none that could be told of.
bool HoldsPemPrivateKey(const std::string& AFileName) {
    // Only the first 1 MiB of the file is searched; a key block starting later goes unnoticed.
    std::string Head(1 << 20, '\0');
    try {
        TFile In = TFile::OpenToRead(AFileName);
        // Read answers how many bytes it got, so the buffer shrinks to the data actually read,
        // even for a short file.
        Head.resize(In.Read({reinterpret_cast<std::uint8_t*>(Head.data()), Head.size()}));
    } catch (const EVarnelError&) {
        return false;
    }
    // Matches the end of any private key BEGIN or END line, whether plain, encrypted or
    // algorithm-specific.
    return Head.find("PRIVATE KEY-----") != std::string::npos;
}

// An identity file whose private key the password did not open counts as a
// failed load, so the password can be asked for; the certificate alone would
// otherwise pass as an identity without key.
TOpenSSLCertPtr LoadIdentity(const std::string& AFileName, const std::string& APassword) {
    TOpenSSLCertPtr Identity = TCertLoader::LoadFromFile(AFileName, APassword);
    // A null result passes through unchanged; only a loaded certificate lacking its key is checked
    // against the file's text.
    if (Identity && !Identity->HasPrivateKey() && HoldsPemPrivateKey(AFileName))
        throw EVarnelError("The private key in \"" + LastPathComponent(AFileName) +
                           "\" could not be decrypted with the given password.");
    return Identity;
}

} // namespace

TOpenSSLCertPtr LoadIdentityWithPrompt(const std::string& AFileName, const std::string& APassword,
                                       const std::string& ARole, std::string& AUsedPassword,
                                       const TPasswordPrompt& APrompt) {
    // Set before the first try, so a success without prompting reports the given password.
    AUsedPassword = APassword;
    std::string LastError;
    try {
        return LoadIdentity(AFileName, AUsedPassword);
    } catch (const EVarnelError& E) {
        LastError = E.what();
    }
    if (!APrompt)
        throw EVarnelError(ARole + " load failed: " + LastError);
    // The prompt is pre-filled with the original password; on cancel AUsedPassword still holds it.
    std::string Typed = APassword;
    if (!APrompt(AFileName, Typed))
        throw EVarnelError(ARole + " load cancelled. Last error: " + LastError);
    try {
        TOpenSSLCertPtr Identity = LoadIdentity(AFileName, Typed);
        // AUsedPassword changes only after the prompted password actually loaded the identity.
        AUsedPassword = Typed;
        return Identity;
    } catch (const EVarnelError& E) {
        throw EVarnelError(ARole + " load failed after password prompt: " + E.what());
    }
}

TOpenSSLCertPtr LoadRecipientCertificate(const std::string& AFileName,
                                         const std::string& ATrustFolder) {
    // Loaded without a password, since only the certificate is wanted; a file yielding no
    // certificate is refused.
    TOpenSSLCertPtr Cert = TCertLoader::LoadFromFile(AFileName, "");
    if (!Cert || !Cert->HasCertificate())
        throw EVarnelError("No certificate could be loaded.");
    // The third argument is false here, while both identity checks below pass true.
    Cert->ValidateLocalTrust(ATrustFolder, "recipient certificate", false);
    return Cert;
}

void CheckSenderIdentity(const TOpenSSLCert& AIdentity, const std::string& ATrustFolder) {
    if (!AIdentity.HasPrivateKey())
        throw EVarnelError("The selected sender identity does not contain a private key.");
    AIdentity.ValidateLocalTrust(ATrustFolder, "sender identity", true);
}

void CheckDecryptionIdentity(const TOpenSSLCert& AIdentity, const std::string& ATrustFolder) {
    if (!AIdentity.HasPrivateKey())
        throw EVarnelError("The selected identity does not contain a private key.");
    AIdentity.ValidateLocalTrust(ATrustFolder, "decryption identity", true);
}

std::vector<const TOpenSSLCert*>
GatherRecipients(const TOpenSSLCert* ASender, const std::vector<const TOpenSSLCert*>& ARecipients) {
    std::vector<const TOpenSSLCert*> Result;
    // The sender goes first, so its key access entry comes first in the manifest built from this
    // list.
    if (ASender)
        Result.push_back(ASender);
    // Kids compare without letter case, so a recipient repeating the sender's certificate is
    // dropped. Duplicates among the recipients themselves are kept, as is every recipient when
    // there is no sender.
    for (const TOpenSSLCert* Cert : ARecipients)
        if (!ASender ||
            !SameTextIgnoringCase(Cert->GetCertificateID(), ASender->GetCertificateID()))
            Result.push_back(Cert);
    return Result;
}
