/*
 * Loads a sender or decryption identity for the command line. LoadIdentity reads the password file
 * if one was named and passes a prompt callback to LoadIdentityWithPrompt when a terminal prompt
 * is possible. The public loaders then check the loaded identity against the trust folder for its
 * role.
 */
#include "cli/CliIdentities.h"

#include "cli/PasswordInput.h"
#include "container/access/Identities.h"
#include "container/manifest/SafeFileName.h"
#include "platform/Bytes.h"

namespace {

TOpenSSLCertPtr LoadIdentity(const std::string& AFile,
                             const std::optional<std::string>& APasswordFile,
                             const std::string& ARole) {
    // With no password file, the first attempt uses an empty password.
    std::string Password = APasswordFile ? ReadPasswordFile(*APasswordFile) : "";
    // Each guard is declared right after its string, so it covers that string until the function
    // returns or throws.
    TWipeOnExit WipePassword(Password);
    TPasswordPrompt Prompt;
    if (CanPromptForPassword())
        Prompt = [](const std::string& AFileName, std::string& APassword) {
            APassword = PromptForPassword(
                "Password for private key " + LastPathComponent(AFileName) + ": ", false);
            return true;
        };
    std::string Used;
    TWipeOnExit WipeUsed(Used);
    return LoadIdentityWithPrompt(AFile, Password, ARole, Used, Prompt);
}

} // namespace

std::string TrustFolderOf(const TCommandLine& ACommand) {
    return ACommand.ValueOrDefault(SharedOptions::TrustDir);
}

TOpenSSLCertPtr LoadCliSender(const std::string& AFile,
                              const std::optional<std::string>& APasswordFile,
                              const std::string& ATrustFolder) {
    TOpenSSLCertPtr Sender = LoadIdentity(AFile, APasswordFile, "Sender identity");
    CheckSenderIdentity(*Sender, ATrustFolder);
    return Sender;
}

TOpenSSLCertPtr LoadCliDecryptionIdentity(const std::string& AFile,
                                          const std::optional<std::string>& APasswordFile,
                                          const std::string& ATrustFolder) {
    TOpenSSLCertPtr Identity = LoadIdentity(AFile, APasswordFile, "Decryption identity");
    CheckDecryptionIdentity(*Identity, ATrustFolder);
    return Identity;
}
