#include "cli/Commands.h"

#include "cli/CliIdentities.h"
#include "cli/Interrupt.h"
#include "cli/PasswordInput.h"
#include "cli/ProgressReporter.h"
#include "container/TTDFManager.h"
#include "container/access/Identities.h"
#include "container/manifest/ContainerDefaults.h"
#include "container/manifest/MimeTypes.h"
#include "platform/Clock.h"

#include <chrono>
#include <iostream>

int RunEncrypt(const TCommandLine& ACommand) {
    namespace Opt = EncryptOptions;
    const std::string TrustFolder = TrustFolderOf(ACommand);
    std::optional<std::string> Password;
    if (auto File = ACommand.Value(SharedOptions::PasswordFile))
        Password = ReadPasswordFile(*File);

    TOpenSSLCertPtr Sender;
    if (auto SenderFile = ACommand.Value(Opt::Sender))
        Sender = LoadCliSender(*SenderFile, ACommand.Value(Opt::SenderPasswordFile), TrustFolder);

    std::vector<TOpenSSLCertPtr> Held;
    std::vector<const TOpenSSLCert*> Recipients;
    for (const std::string& File : ACommand.Values(Opt::Recipient)) {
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
    TInterruptScope Interrupt;
    TProgressReporter Progress("Encrypting");
    TTDFManager::EncryptFile(
        Input, *ACommand.Value(SharedOptions::Output), &AccessList, Sender.get(),
        DefaultSegmentSize, ACommand.ValueOrDefault(Opt::Classification),
        ACommand.ValueOrDefault(Opt::Releasability), true, Password.value_or(""),
        ACommand.Value(Opt::MimeType).value_or(GetMimeTypeForFile(Input)),
        ACommand.ValueOrDefault(Opt::Originator), ACommand.ValueOrDefault(Opt::Categories),
        ACommand.ValueOrDefault(Opt::Metadata), NowUtc() + std::chrono::days(365),
        Progress.Callback(), Interrupt.Token());
    Progress.Finish();
    return 0;
}
