/*
 * Encrypts a file: RunEncrypt first checks the stream options and the recorded file name, then
 * gathers a password, a sender and the recipients and decides which kinds of access the container
 * gets. Finally it calls TTDFManager::EncryptFile, taking the label values from the options or
 * their table defaults and passing a time 365 days ahead. The password is wiped on exit, and the
 * loaded certificates are owned by local holders for the whole call.
 */
#include "cli/Commands.h"

#include "cli/CliIdentities.h"
#include "cli/Interrupt.h"
#include "cli/PasswordInput.h"
#include "cli/ProgressReporter.h"
#include "cli/StreamEnds.h"
#include "container/TTDFManager.h"
#include "container/access/Identities.h"
#include "container/manifest/ContainerDefaults.h"
#include "container/manifest/MimeTypes.h"
#include "container/manifest/SafeFileName.h"
#include "platform/Bytes.h"
#include "platform/Clock.h"

#include <chrono>
#include <iostream>

namespace {

// The name the container records: --file-name, checked before any work, or
// the input's own name ("stdin" for standard input).
std::string RecordedFileName(const TCommandLine& ACommand) {
    // A given --file-name is checked before any input is read, so a bad name fails without any
    // work done.
    if (auto Given = ACommand.Value(StreamOptions::FileName)) {
        CheckSafeFileName(*Given);
        return *Given;
    }
    if (IsStandardStream(ACommand.Operand))
        return std::string(StreamOptions::FileName.Default);
    return LastPathComponent(ACommand.Operand);
}

} // namespace

int RunEncrypt(const TCommandLine& ACommand) {
    namespace Opt = EncryptOptions;
    CheckStreamUse(ACommand, {&SharedOptions::PasswordFile, &Opt::SenderPasswordFile});
    const std::string FileName = RecordedFileName(ACommand);
    // Beside the input; standard input's container goes to the current folder.
    const TCliOutput Output(ACommand, [&] {
        // For example, "report.pdf" gives "report.pdf.tdf", while "-" without --file-name gives
        // "stdin.tdf" in the current folder.
        return (IsStandardStream(ACommand.Operand) ? FileName : ACommand.Operand) + ".tdf";
    });
    const std::string TrustFolder = TrustFolderOf(ACommand);
    std::string Password;
    TWipeOnExit WipePassword(Password);
    bool HasPassword = false;
    // HasPassword records that the option was given, whatever the file held, so the choice of
    // access below does not depend on the password's content.
    if (auto File = ACommand.Value(SharedOptions::PasswordFile)) {
        Password = ReadPasswordFile(*File);
        HasPassword = true;
    }

    TOpenSSLCertPtr Sender;
    if (auto SenderFile = ACommand.Value(Opt::Sender))
        Sender = LoadCliSender(*SenderFile, ACommand.Value(Opt::SenderPasswordFile), TrustFolder);

    // Held owns the loaded certificates, and Recipients only borrows their pointers, so Held must
    // stay alive until EncryptFile returns.
    std::vector<TOpenSSLCertPtr> Held;
    std::vector<const TOpenSSLCert*> Recipients;
    for (const std::string& File : ACommand.Values(Opt::Recipient)) {
        Held.push_back(LoadRecipientCertificate(File, TrustFolder));
        Recipients.push_back(Held.back().get());
    }

    // Certificate access as the window grants it: the sender first, once.
    bool CertificateAccess = !Recipients.empty() || (Sender && !HasPassword);
    std::vector<const TOpenSSLCert*> AccessList;
    if (CertificateAccess)
        AccessList = GatherRecipients(Sender.get(), Recipients);
    else if (!HasPassword && CanPromptForPassword())
        Password = PromptForPassword("Password for the new container: ", true);

    const std::string Input = InputFileOf(ACommand);
    TInterruptScope Interrupt;
    TProgressReporter Progress("Encrypting", IsQuiet(ACommand));
    // Metadata's default is empty. The MIME type falls back to the extension of the recorded
    // FileName, so a --file-name with a different extension changes it.
    TTDFManager::EncryptFile(
        Input, FileName, Output.Target(), &AccessList, Sender.get(), DefaultSegmentSize,
        ACommand.ValueOrDefault(Opt::Classification), ACommand.ValueOrDefault(Opt::Releasability),
        true, Password, ACommand.Value(Opt::MimeType).value_or(GetMimeTypeForFile(FileName)),
        ACommand.ValueOrDefault(Opt::Originator), ACommand.ValueOrDefault(Opt::Categories),
        ACommand.ValueOrDefault(Opt::Metadata), NowUtc() + std::chrono::days(365),
        Progress.Callback(), Interrupt.Token());
    Progress.Finish();
    Output.ReportWritten(ACommand, "Container");
    return 0;
}
