#include "cli/Commands.h"

#include "cli/CliIdentities.h"
#include "cli/Interrupt.h"
#include "cli/PasswordInput.h"
#include "cli/ProgressReporter.h"
#include "container/TTDFManager.h"
#include "crypto/TOpenSSLCert.h"

int RunDecrypt(const TCommandLine& ACommand) {
    const TOption& PasswordFile = SharedOptions::PasswordFile;
    const TOption& IdentityFile = DecryptOptions::Identity;
    if (ACommand.Has(PasswordFile) && ACommand.Has(IdentityFile))
        throw TUsageError("decrypt", std::string(PasswordFile.Name) + " and " +
                                         std::string(IdentityFile.Name) + " exclude each other");
    std::string Password;
    TOpenSSLCertPtr Identity;
    if (auto File = ACommand.Value(IdentityFile))
        Identity = LoadCliDecryptionIdentity(
            *File, ACommand.Value(DecryptOptions::IdentityPasswordFile), TrustFolderOf(ACommand));
    else if (auto File = ACommand.Value(PasswordFile))
        Password = ReadPasswordFile(*File);
    else if (CanPromptForPassword())
        Password = PromptForPassword("Password: ", false);

    TInterruptScope Interrupt;
    TProgressReporter Progress("Decrypting");
    TTDFManager::DecryptFile(ACommand.Operand, *ACommand.Value(SharedOptions::Output),
                             Identity.get(), Password, Progress.Callback(), Interrupt.Token());
    Progress.Finish();
    return 0;
}
