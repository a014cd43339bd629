#include "cli/Commands.h"

#include "cli/CliIdentities.h"
#include "cli/PasswordInput.h"
#include "cli/ProgressReporter.h"
#include "container/TTDFManager.h"
#include "crypto/TOpenSSLCert.h"

int RunDecrypt(const TCommandLine& ACommand) {
    if (ACommand.Has("--password-file") && ACommand.Has("--identity"))
        throw TUsageError("decrypt", "--password-file and --identity exclude each other");
    std::string Password;
    TOpenSSLCertPtr Identity;
    if (auto IdentityFile = ACommand.Value("--identity"))
        Identity = LoadCliDecryptionIdentity(
            *IdentityFile, ACommand.Value("--identity-password-file"), TrustFolderOf(ACommand));
    else if (auto File = ACommand.Value("--password-file"))
        Password = ReadPasswordFile(*File);
    else if (CanPromptForPassword())
        Password = PromptForPassword("Password: ", false);

    TProgressReporter Progress("Decrypting");
    TTDFManager::DecryptFile(ACommand.Operand, *ACommand.Value("-o"), Identity.get(), Password,
                             Progress.Callback());
    Progress.Finish();
    return 0;
}
