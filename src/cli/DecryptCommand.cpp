/*
 * Decrypts a container: RunDecrypt checks the option combinations, settles the input and the
 * output target, and obtains either a certificate identity or a password. It then passes
 * everything to TTDFManager::DecryptFile with progress and interrupt hooks and reports the signer.
 * The default output name is handed to TCliOutput as a function that reads the container's own
 * manifest, so that manifest is read only when that name is needed.
 */
#include "cli/Commands.h"

#include "cli/CliIdentities.h"
#include "cli/Interrupt.h"
#include "cli/PasswordInput.h"
#include "cli/ProgressReporter.h"
#include "cli/StreamEnds.h"
#include "container/TTDFManager.h"
#include "container/manifest/SafeFileName.h"
#include "container/manifest/TVarnelManifest.h"
#include "container/zip/ReadManifestText.h"
#include "container/zip/TVarnelContainer.h"
#include "container/zip/TZipReader.h"
#include "crypto/TOpenSSLCert.h"
#include "platform/Bytes.h"

#include <iostream>

namespace {

// The name the container records for its file, once it passed the check
// that keeps it inside the current folder.
std::string RecordedFileNameOf(const std::string& AContainer) {
    // Opens the container a second time just to read the manifest; the payload is not touched
    // here.
    TZipReader Archive(AContainer);
    TVarnelManifest Manifest = TVarnelManifest::FromJson(ReadManifestText(Archive));
    // The recorded name comes from the container, so it is checked before it becomes a path in the
    // current folder.
    CheckSafeFileName(Manifest.payload.source.fileName);
    return Manifest.payload.source.fileName;
}

} // namespace

int RunDecrypt(const TCommandLine& ACommand) {
    const TOption& PasswordFile = SharedOptions::PasswordFile;
    const TOption& IdentityFile = DecryptOptions::Identity;
    // Rejected before any file is read or any password is asked for.
    if (ACommand.Has(PasswordFile) && ACommand.Has(IdentityFile))
        throw TUsageError("decrypt", std::string(PasswordFile.Name) + " and " +
                                         std::string(IdentityFile.Name) + " exclude each other");
    // Checked before anything is read, so a conflicting use of the streams is refused up front.
    CheckStreamUse(ACommand, {&PasswordFile, &DecryptOptions::IdentityPasswordFile});
    const std::string Input = InputFileOf(ACommand);
    const TCliOutput Output(ACommand, [&Input] { return RecordedFileNameOf(Input); });

    std::string Password;
    // Clears the password when the function leaves, including when it leaves through an exception.
    TWipeOnExit WipePassword(Password);
    TOpenSSLCertPtr Identity;
    const std::string TrustFolder = TrustFolderOf(ACommand);
    // Order of choice: an identity, then a password file, then a terminal prompt. With none of
    // these, Identity stays null and Password stays empty when DecryptFile is called.
    if (auto File = ACommand.Value(IdentityFile))
        Identity = LoadCliDecryptionIdentity(
            *File, ACommand.Value(DecryptOptions::IdentityPasswordFile), TrustFolder);
    else if (auto File = ACommand.Value(PasswordFile))
        Password = ReadPasswordFile(*File);
    else if (CanPromptForPassword())
        Password = PromptForPassword("Password: ", false);

    TInterruptScope Interrupt;
    TProgressReporter Progress("Decrypting", IsQuiet(ACommand));
    // Identity.get() is null when a password was used.
    const TDecryptResult Result = TTDFManager::DecryptFile(
        Input, Output.Target(), Identity.get(), Password, Progress.Callback(),
        {TrustFolder, ACommand.Has(DecryptOptions::RequireSigner)}, Interrupt.Token());
    Progress.Finish();
    Output.ReportWritten(ACommand, "Restored file");
    // --quiet does not silence a warning: a signature nobody vouches for.
    const bool UntrustedSignature =
        Result.Signer.Protection != TRootProtection::rpHMAC && !Result.Signer.Trusted;
    // A root protected by HMAC never counts as an untrusted signature here, so --quiet silences
    // its status line; an unvouched signature is always printed.
    if (!IsQuiet(ACommand) || UntrustedSignature)
        std::cerr << SignerStatusLine(Result.Signer) << "\n";
    return 0;
}
