// "varnel identity new" and "varnel identity list": making one's own key and
// certificate, and seeing what the trust folder holds.
#include "cli/CliIdentities.h"
#include "cli/Commands.h"
#include "cli/PasswordInput.h"
#include "crypto/CertificateDates.h"
#include "crypto/LocalTrust.h"
#include "crypto/SelfSignedIdentity.h"
#include "platform/Error.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Usage errors raised here carry this name, so they come with identity new's usage text.
constexpr const char* NewCommand = "identity new";

TIdentityKeyKind KeyKindOf(const TCommandLine& ACommand) {
    // The comparison is exact: "RSA" or "Ec" is a usage error.
    const std::string Kind = ACommand.ValueOrDefault(IdentityOptions::KeyKind);
    if (Kind == "ec")
        return TIdentityKeyKind::EcP256;
    if (Kind == "rsa")
        return TIdentityKeyKind::Rsa3072;
    throw TUsageError(NewCommand, "--key takes ec or rsa, not \"" + Kind + "\"");
}

// The key's password: from the file, asked twice on the terminal, or none
// when the user asked for an unprotected key.
std::optional<std::string> KeyPasswordOf(const TCommandLine& ACommand) {
    const TOption& PasswordFile = SharedOptions::PasswordFile;
    const bool Unprotected = ACommand.Has(IdentityOptions::NoPassword);
    // Checked first, so a conflicting pair fails before any file is read or any prompt appears.
    if (Unprotected && ACommand.Has(PasswordFile))
        throw TUsageError(NewCommand, "--password-file and --no-password exclude each other");
    if (Unprotected)
        return std::nullopt;
    std::string Password;
    if (auto File = ACommand.Value(PasswordFile))
        Password = ReadPasswordFile(*File);
    else if (CanPromptForPassword())
        Password = PromptForPassword("Password for the new private key: ", true);
    else
        throw EVarnelError("The private key needs a password: give --password-file, or "
                           "--no-password for a key without protection.");
    // An empty password is refused even when it comes from a file; an unprotected key has to be
    // asked for explicitly with --no-password.
    if (Password.empty())
        throw EVarnelError("The password is empty; use --no-password for a key without "
                           "protection.");
    return Password;
}

// Texts from a certificate go to a terminal: control characters are shown,
// never obeyed.
std::string Printable(std::string AText) {
    // Bytes below 0x20 and DEL become '?'. Bytes of 0x80 and above are kept, so UTF-8 names come
    // through unchanged.
    std::replace_if(
        AText.begin(), AText.end(),
        [](char C) { return static_cast<unsigned char>(C) < 0x20 || C == 0x7F; }, '?');
    return AText;
}

// The roles the certificate passes the local trust checks for, as the
// window and the other commands check them; with none, why not.
std::string RolesOf(const TOpenSSLCert& ACert, const std::string& ATrustFolder) {
    // Each role is tried on its own, so a failure for one role does not hide another that passes.
    const std::pair<const char*, const char*> Roles[] = {{TrustRoleRecipient, "recipient"},
                                                         {TrustRoleSender, "sender"},
                                                         {TrustRoleDecryption, "decryption"}};
    std::string Served, FirstRefusal;
    for (const auto& [Role, Short] : Roles) {
        try {
            ACert.ValidateLocalTrust(ATrustFolder, Role, false);
            Served += (Served.empty() ? "" : ", ") + std::string(Short);
        } catch (const std::exception& E) {
            if (FirstRefusal.empty())
                FirstRefusal = E.what();
        }
    }
    // If the recipient and sender checks pass and the decryption check fails, the result is
    // "recipient, sender". If all three fail, the result is "none (" plus the recipient check's
    // message ")".
    return Served.empty() ? "none (" + FirstRefusal + ")" : Served;
}

bool IsCertificateFileName(const fs::path& APath) {
    // The extension is lowered, so ".PEM" matches too; .p12 and .pfx bundles are not listed.
    const std::string Extension = LowerFileExtension(APath.filename().string());
    return Extension == ".pem" || Extension == ".crt" || Extension == ".cer";
}

std::vector<fs::path> CertificateFilesIn(const fs::path& AFolder) {
    std::error_code Ec;
    // The error_code overload turns a missing or unreadable folder into this message instead of a
    // filesystem exception.
    if (!fs::is_directory(AFolder, Ec))
        throw EVarnelError("The trust folder \"" + AFolder.string() + "\" was not found.");
    std::vector<fs::path> Files;
    for (const fs::directory_entry& Entry : fs::directory_iterator(AFolder))
        if (Entry.is_regular_file(Ec) && IsCertificateFileName(Entry.path()))
            Files.push_back(Entry.path());
    // Sorted by path, so the listing comes out in the same order on every run.
    std::sort(Files.begin(), Files.end());
    return Files;
}

void PrintCertificate(const fs::path& AFile, const TOpenSSLCert& ACert,
                      const std::string& ATrustFolder, std::ostream& AOut) {
    // The file name and certificate texts go through Printable; the kid and the validity date are
    // printed as they are.
    AOut << Printable(AFile.filename().string()) << "\n"
         << "  Name:        " << Printable(ACert.GetDisplayName()) << "\n"
         << "  E-mail:      " << Printable(ACert.GetEmailAddress()) << "\n"
         << "  kid:         " << ACert.GetCertificateID() << "\n"
         << "  Key type:    " << Printable(ACert.GetKeySummary()) << "\n"
         << "  Valid until: " << ValidUntilText(ACert) << "\n"
         << "  Roles:       " << Printable(RolesOf(ACert, ATrustFolder)) << "\n";
}

} // namespace

int RunIdentityNew(const TCommandLine& ACommand, std::ostream& AOut) {
    // Dereferencing these values is sound only because the command table marks Name and Prefix as
    // Required.
    const TIdentityRequest Request{*ACommand.Value(IdentityOptions::Name),
                                   ACommand.Value(IdentityOptions::Email).value_or(""),
                                   KeyKindOf(ACommand)};
    CheckIdentityRequest(Request); // before the password is asked for
    const fs::path Prefix = *ACommand.Value(IdentityOptions::Prefix);
    // The request is checked before KeyPasswordOf runs, so an invalid name fails without a
    // password prompt; nullopt writes the key without protection.
    WriteNewIdentity(Request, Prefix, KeyPasswordOf(ACommand));
    // The written certificate is loaded back to show its kid, which is taken from the certificate
    // as stored.
    const TOpenSSLCertPtr Written =
        TCertLoader::LoadFromFile(IdentityCertificateFile(Prefix).string(), "");
    AOut << "Private key: " << IdentityKeyFile(Prefix).string() << "\n"
         << "Certificate: " << IdentityCertificateFile(Prefix).string() << "\n"
         << "kid:         " << Written->GetCertificateID() << "\n";
    return 0;
}

int RunIdentityList(const TCommandLine& ACommand, std::ostream& AOut) {
    const std::string TrustFolder = TrustFolderOf(ACommand);
    bool Any = false;
    // Files that fail to load are skipped without a message; when nothing prints, the "No
    // certificates" line below is shown.
    for (const fs::path& File : CertificateFilesIn(TrustFolder)) {
        TOpenSSLCertPtr Cert;
        try {
            Cert = TCertLoader::LoadFromFile(File.string(), "");
        } catch (const std::exception&) {
            continue; // not a certificate, as the trust checks see it too
        }
        if (!Cert->HasCertificate())
            continue;
        // Prints a blank line before every entry but the first.
        AOut << (Any ? "\n" : "");
        PrintCertificate(File, *Cert, TrustFolder, AOut);
        Any = true;
    }
    if (!Any)
        AOut << "No certificates in " << TrustFolder << "\n";
    return 0;
}
