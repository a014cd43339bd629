// Recipient certificates, the sender identity and loading identities with
// the password prompt. The certificate rules themselves live in the core;
// the window keeps the list, the check marks by kid and the filter.
#include "app/AppFolders.h"
#include "app/TFormVarnelGenerator.h"
#include "container/access/Identities.h"
#include "container/manifest/LabelText.h"
#include "platform/Error.h"
#include "platform/TextCompare.h"

#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {
const QString KeyPasswordCaption = QStringLiteral("Private Key Password");

std::string CertificatesFolderText() {
    return GetCertificatesFolder().string();
}

QString FromUtf8(const std::string& AText) {
    return QString::fromStdString(AText);
}

// Only A to Z are lowered: filters and search texts compare other letters
// exactly as typed.
std::string LowerAsciiLetters(std::string AText) {
    // For example, "Émile ANNA" becomes "Émile anna". UTF-8 bytes outside ASCII never fall in the
    // range 'A' to 'Z', so they stay untouched.
    for (char& C : AText)
        if (C >= 'A' && C <= 'Z')
            C = static_cast<char>(C - 'A' + 'a');
    return AText;
}

// The fields are joined with spaces into one lowercase text, so a filter matches within any single
// field and can also run across a boundary between two fields.
std::string SearchTextOf(const TOpenSSLCert& ACert) {
    return LowerAsciiLetters(ACert.GetRecipientLabel() + ' ' + ACert.GetEmailAddress() + ' ' +
                             ACert.GetDisplayName() + ' ' + ACert.GetIssuerName() + ' ' +
                             ACert.GetCertificateID());
}

bool IsRecipientFileName(const fs::path& APath) {
    const std::string Extension = LowerFileExtension(APath.filename().string());
    return Extension == ".pem" || Extension == ".crt" || Extension == ".cer";
}
} // namespace

// Adds every readable certificate file in the Certificates folder to the list unchecked. The
// throwing directory_iterator is used, so a folder that cannot be opened or read raises
// filesystem_error to the caller.
void TFormVarnelGenerator::ScanCertificatesFolder() {
    const fs::path Folder = GetCertificatesFolder();
    for (const fs::directory_entry& Entry : fs::directory_iterator(Folder)) {
        std::error_code Ec;
        // With an error code, is_regular_file() returns false on failure, so entries whose status
        // cannot be read are skipped.
        if (!Entry.is_regular_file(Ec) || !IsRecipientFileName(Entry.path()))
            continue;
        // Keys, foreign certificates and unreadable files are no recipients;
        // the folder is expected to hold them, so they are passed over quietly.
        try {
            AddRecipientCertificate(
                LoadRecipientCertificate(Entry.path().string(), Folder.string()),
                FromUtf8(Entry.path().string()), false);
        } catch (const std::exception&) {
        }
    }
}

// ACert has passed the recipient checks (LoadRecipientCertificate).
void TFormVarnelGenerator::AddRecipientCertificate(std::unique_ptr<TOpenSSLCert> ACert,
                                                   const QString& ASourceFile, bool AChecked) {
    if (!ACert)
        return;
    const std::string Kid = ACert->GetCertificateID();
    // Duplicates are found by kid, ignoring case. The mark is stored under the kid spelling
    // already held, so lookups in FCheckedRecipientKids keep using that one key. An unchecked
    // duplicate leaves any existing mark as it is.
    for (const auto& Held : FSelectedCerts)
        if (SameTextIgnoringCase(Held->GetCertificateID(), Kid)) {
            // The same certificate again: checking it is all there is to do.
            if (AChecked)
                FCheckedRecipientKids[Held->GetCertificateID()] = true;
            RefreshRecipientList();
            return;
        }
    const QString Label = FromUtf8(ACert->GetRecipientLabel());
    // The label is taken before the move, because ACert is empty after it.
    FSelectedCerts.push_back(std::move(ACert));
    FCheckedRecipientKids[Kid] = AChecked;
    RefreshRecipientList();
    if (AChecked)
        LogMessage(QStringLiteral("Selected recipient certificate: ") + Label);
    else if (!ASourceFile.isEmpty())
        LogMessage(QStringLiteral("Found certificate: ") + Label);
}

// Rebuilds the visible rows from FSelectedCerts under the current filter. Each row stores its
// certificate's index instead of relying on the row number, because filtered-out certificates
// leave gaps.
void TFormVarnelGenerator::RefreshRecipientList() {
    const std::string Filter =
        LowerAsciiLetters(TrimText(edtRecipientFilter->text().toStdString()));
    // Rebuilding sets check marks; they must not read as the user's changes.
    // Nothing is painted before the handler returns, so the list never shows
    // half built.
    const QSignalBlocker Blocker(lstCertificates);
    lstCertificates->clear();
    for (std::size_t Index = 0; Index < FSelectedCerts.size(); ++Index) {
        const TOpenSSLCert& Cert = *FSelectedCerts[Index];
        if (!Filter.empty() && SearchTextOf(Cert).find(Filter) == std::string::npos)
            continue;
        const QString Label = FromUtf8(Cert.GetRecipientLabel());
        auto* Item = new QListWidgetItem(Label, lstCertificates);
        Item->setToolTip(Label); // long labels run past the list's width
        Item->setFlags(Item->flags() | Qt::ItemIsUserCheckable);
        // For example, if the filter hides certificate 0, row 0 carries index 1.
        Item->setData(Qt::UserRole, qulonglong(Index));
        // The marks come from FCheckedRecipientKids, so they survive filtering and rebuilding.
        Item->setCheckState(IsRecipientChecked(Cert) ? Qt::Checked : Qt::Unchecked);
    }
}

void TFormVarnelGenerator::edtRecipientFilterChange() {
    RefreshRecipientList();
}

void TFormVarnelGenerator::lstCertificatesClickCheck(QListWidgetItem* AItem) {
    if (!AItem)
        return;
    const QVariant Reference = AItem->data(Qt::UserRole);
    const qulonglong Index = Reference.toULongLong();
    // An invalid QVariant converts to 0, so validity is tested separately. An index beyond the
    // held certificates is ignored.
    if (!Reference.isValid() || Index >= FSelectedCerts.size())
        return;
    // Writes the user's check state back under the certificate's kid, which is the key
    // IsRecipientChecked reads.
    FCheckedRecipientKids[FSelectedCerts[Index]->GetCertificateID()] =
        AItem->checkState() == Qt::Checked;
}

// A certificate added through this dialog is checked at once. A load error is both logged and
// shown to the user.
void TFormVarnelGenerator::btnAddCertClick() {
    QString Path;
    if (!ExecuteOpenDialog(
            QStringLiteral("X.509 Public Certificates (*.pem;*.crt;*.cer)|*.pem;*.crt;*.cer"),
            FromUtf8(CertificatesFolderText()), Path))
        return;
    try {
        AddRecipientCertificate(
            LoadRecipientCertificate(Path.toStdString(), CertificatesFolderText()), Path, true);
    } catch (const std::exception& E) {
        const QString Text = QStringLiteral("Certificate load failed: ") + FromUtf8(E.what());
        LogMessage(Text);
        FServices.ShowError(Text);
    }
}

// A kid with no entry counts as unchecked.
bool TFormVarnelGenerator::IsRecipientChecked(const TOpenSSLCert& ACert) const {
    const auto Mark = FCheckedRecipientKids.find(ACert.GetCertificateID());
    return Mark != FCheckedRecipientKids.end() && Mark->second;
}

int TFormVarnelGenerator::CountCheckedRecipients() const {
    int Count = 0;
    for (const auto& Cert : FSelectedCerts)
        Count += IsRecipientChecked(*Cert) ? 1 : 0;
    return Count;
}

// Collects the checked certificates in list order and hands them, together with the sender
// identity, to GatherRecipients.
std::vector<const TOpenSSLCert*> TFormVarnelGenerator::GatherSelectedRecipients() const {
    std::vector<const TOpenSSLCert*> Checked;
    for (const auto& Cert : FSelectedCerts)
        if (IsRecipientChecked(*Cert))
            Checked.push_back(Cert.get());
    return GatherRecipients(FSenderCert.get(), Checked);
}

void TFormVarnelGenerator::btnSelectSenderCertClick() {
    QString Path;
    if (!ExecuteOpenDialog(
            QStringLiteral("Sender Identity (*.key;*.pem;*.p12;*.pfx)|*.key;*.pem;*.p12;*.pfx"),
            FromUtf8(CertificatesFolderText()), Path))
        return;
    try {
        LoadSenderIdentity(Path);
    } catch (const std::exception& E) {
        // A failed attempt leaves no sender identity, not the previous one.
        FSenderCert.reset();
        edtSenderCertPath->clear();
        const QString Text = QStringLiteral("Sender load failed: ") + FromUtf8(E.what());
        LogMessage(Text);
        FServices.ShowError(Text);
    }
}

void TFormVarnelGenerator::LoadSenderIdentity(const QString& AFileName) {
    // The old identity is dropped before loading, so a throw from the load leaves no identity
    // behind.
    FSenderCert.reset();
    QString UsedPassword;
    FSenderCert = LoadIdentityWithPrompt(AFileName, edtSenderKeyPassword->text(),
                                         QStringLiteral("Sender identity"), UsedPassword);
    // A null result means no private key was found.
    if (!FSenderCert)
        throw EVarnelError("The selected sender identity does not contain a private key.");
    // This check runs after FSenderCert is already set. If it throws, the exception reaches
    // btnSelectSenderCertClick, which resets FSenderCert and clears the path.
    CheckSenderIdentity(*FSenderCert, CertificatesFolderText());
    // The field now holds the password that actually opened the key, possibly one the user typed
    // into the prompt.
    edtSenderKeyPassword->setText(UsedPassword);
    edtSenderCertPath->setText(AFileName);
    LogMessage(QStringLiteral("Loaded sender identity: ") +
               FromUtf8(FSenderCert->GetDisplayName()) + QStringLiteral(" [kid: ") +
               FromUtf8(FSenderCert->GetCertificateID()) + QStringLiteral("]"));
}

std::unique_ptr<TOpenSSLCert> TFormVarnelGenerator::LoadIdentityWithPrompt(const QString& AFileName,
                                                                           const QString& APassword,
                                                                           const QString& ARole,
                                                                           QString& AUsedPassword) {
    // The prompt opens pre-filled with the current attempt. On cancel it returns false and leaves
    // APrompted unchanged; on OK the typed text replaces it.
    const TPasswordPrompt Prompt = [this](const std::string& AFile, std::string& APrompted) {
        QString Password = FromUtf8(APrompted);
        if (!PromptForKeyPassword(KeyPasswordCaption, FromUtf8(AFile), Password))
            return false;
        APrompted = Password.toStdString();
        return true;
    };
    std::string Used;
    // The leading :: calls the free function of the same name, not this member, which would
    // otherwise call itself.
    std::unique_ptr<TOpenSSLCert> Identity = ::LoadIdentityWithPrompt(
        AFileName.toStdString(), APassword.toStdString(), ARole.toStdString(), Used, Prompt);
    AUsedPassword = FromUtf8(Used);
    return Identity;
}

bool TFormVarnelGenerator::PromptForKeyPassword(const QString& ACaption, const QString& AFileName,
                                                QString& APassword) {
    return FServices.PromptForKeyPassword(ACaption, AFileName, APassword);
}

// Every warning goes both to the log and to a warning dialog.
void TFormVarnelGenerator::WarnUser(const QString& AText) {
    LogMessage(AText);
    FServices.ShowWarning(AText);
}
