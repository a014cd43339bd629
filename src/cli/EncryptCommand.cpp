#include "cli/Commands.h"

#include "cli/CliIdentities.h"
#include "cli/PasswordInput.h"
#include "cli/ProgressReporter.h"
#include "container/TTDFManager.h"
#include "container/access/Identities.h"
#include "container/manifest/ContainerDefaults.h"
#include "container/manifest/MimeTypes.h"
#include "platform/Clock.h"

#include <chrono>
#include <iostream>

namespace {

std::string OptionOr(const TCommandLine& ACommand, const std::string& AOption,
                     const std::string& ADefault) {
    return ACommand.Value(AOption).value_or(ADefault);
}

} // namespace

int RunEncrypt(const TCommandLine& ACommand) {
    const std::string TrustFolder = TrustFolderOf(ACommand);
    std::optional<std::string> Password;
    if (auto File = ACommand.Value("--password-file"))
        Password = ReadPasswordFile(*File);

    TOpenSSLCertPtr Sender;
    if (auto SenderFile = ACommand.Value("--sender"))
        Sender = LoadCliSender(*SenderFile, ACommand.Value("--sender-password-file"), TrustFolder);

    std::vector<TOpenSSLCertPtr> Held;
    std::vector<const TOpenSSLCert*> Recipients;
    for (const std::string& File : ACommand.Values("--recipient")) {
        Held.push_back(LoadRecipientCertificate(File, TrustFolder));
        Recipients.push_back(Held.back().get());
    }

    // Certificate access as the window grants it: the sender first, once.
    bool CertificateAccess = !Recipients.empty() || (Sender && !Password);
    std::vector<const TOpenSSLCert*> AccessList;
    if (CertificateAccess)
        AccessList = GatherRecipients(Sender.get(), Recipients);
    else if (!Password && CanPromptForPassword())
        Password = PromptForPassword("Password for the new container: ", true);

    const std::string& Input = ACommand.Operand;
    TProgressReporter Progress("Encrypting");
    TTDFManager::EncryptFile(
        Input, *ACommand.Value("-o"), &AccessList, Sender.get(), DefaultSegmentSize,
        OptionOr(ACommand, "--classification", DefaultClassification),
        OptionOr(ACommand, "--releasability", DefaultReleasability), true, Password.value_or(""),
        OptionOr(ACommand, "--mime-type", GetMimeTypeForFile(Input)),
        OptionOr(ACommand, "--originator", DefaultOriginator),
        OptionOr(ACommand, "--categories", DefaultCategories), OptionOr(ACommand, "--metadata", ""),
        NowUtc() + std::chrono::days(365), Progress.Callback());
    Progress.Finish();
    return 0;
}
