// The Decrypt tab: its controls, its file choosers and the one call that
// restores a plaintext. Choosing a container inspects it
// (ContainerInspection.cpp).
#include "app/AppFolders.h"
#include "app/TFormVarnelGenerator.h"
#include "app/TRunPanel.h"
#include "app/WidgetFactory.h"
#include "container/TTDFManager.h"
#include "container/access/Identities.h"
#include "container/manifest/LabelText.h"
#include "platform/Bytes.h"
#include "platform/DisplayText.h"
#include "platform/Error.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// Text form of a folder path, as the file dialogs take it for their initial folder.
QString FolderText(const std::filesystem::path& AFolder) {
    return QString::fromStdString(AFolder.string());
}

// "report.pdf.tdf" -> "report.pdf.decrypted"; a name without "." gets the
// suffix appended. Only the file name's own last "." counts.
QString ProposedPlaintextPath(const QString& AContainerPath) {
    // lastIndexOf gives -1 for a path without '/', so NameStart is then 0 and the whole text
    // counts as the file name.
    const qsizetype NameStart = AContainerPath.lastIndexOf(u'/') + 1;
    const qsizetype Dot = AContainerPath.lastIndexOf(u'.');
    // For "/d/x.y/name", NameStart is 7 and Dot is 4; the dot lies in a folder name, so the whole
    // path is kept and the result is "/d/x.y/name.decrypted".
    const QString Stem = Dot >= NameStart ? AContainerPath.left(Dot) : AContainerPath;
    return Stem + QStringLiteral(".decrypted");
}
} // namespace

// Creates the tab's widgets and keeps them in the form's members for the handlers. The two file
// rows sit above the key group, and the action buttons go into the page's button row through
// MakeActionPage.
QWidget* TFormVarnelGenerator::BuildDecryptTab() {
    grpDecrypt = MakeGroup(QStringLiteral("grpDecrypt"), QStringLiteral("Container"));
    lblTargetTDF =
        MakeLabel(QStringLiteral("lblTargetTDF"), QStringLiteral("Source Varnel Package:"));
    edtDecryptInput = MakeEdit(QStringLiteral("edtDecryptInput"));
    btnSelectDecryptInput =
        MakeButton(QStringLiteral("btnSelectDecryptInput"), QStringLiteral("Select..."));
    lblDecryptOut =
        MakeLabel(QStringLiteral("lblDecryptOut"), QStringLiteral("Restored Plaintext:"));
    edtDecryptOutput = MakeEdit(QStringLiteral("edtDecryptOutput"));
    btnSelectDecryptOutput =
        MakeButton(QStringLiteral("btnSelectDecryptOutput"), QStringLiteral("Save To..."));

    auto* Files = new QGridLayout;
    Files->addWidget(lblTargetTDF, 0, 0);
    Files->addWidget(edtDecryptInput, 0, 1);
    Files->addWidget(btnSelectDecryptInput, 0, 2);
    Files->addWidget(lblDecryptOut, 1, 0);
    Files->addWidget(edtDecryptOutput, 1, 1);
    Files->addWidget(btnSelectDecryptOutput, 1, 2);
    // Only the edit column grows with the window; labels and buttons keep their size.
    Files->setColumnStretch(1, 1);

    auto* Container = new QVBoxLayout(grpDecrypt);
    Container->addLayout(Files);
    Container->addWidget(BuildUnwrapKeyGroup());
    // The stretch keeps the file rows and key group at the top when the group is taller than they
    // need.
    Container->addStretch();

    btnDecryptExecute =
        MakeActionButton(QStringLiteral("btnDecryptExecute"), QStringLiteral("Decrypt Varnel"));
    btnClearDecryptLog =
        MakeButton(QStringLiteral("btnClearDecryptLog"), QStringLiteral("Clear Log"));
    return MakeActionPage(QStringLiteral("tsDecrypt"), grpDecrypt,
                          {btnDecryptExecute, btnClearDecryptLog});
}

QGroupBox* TFormVarnelGenerator::BuildUnwrapKeyGroup() {
    grpUnwrapKey =
        MakeGroup(QStringLiteral("grpUnwrapKey"), QStringLiteral("Detected Access Method"));
    rbUnwrapCert = new QRadioButton(QStringLiteral("Private key"));
    rbUnwrapCert->setObjectName(QStringLiteral("rbUnwrapCert"));
    // A fresh tab assumes private-key access until an inspection chooses otherwise.
    rbUnwrapCert->setChecked(true);
    edtDecryptCertPath = MakeEdit(QStringLiteral("edtDecryptCertPath"),
                                  QStringLiteral("Matching private key or identity bundle"));
    btnSelectDecryptCert =
        MakeButton(QStringLiteral("btnSelectDecryptCert"), QStringLiteral("Key..."));
    edtCertKeyPassword =
        MakeMaskedEdit(QStringLiteral("edtCertKeyPassword"), QStringLiteral("Key password"));
    btnToggleCertKeyPassword =
        MakeButton(QStringLiteral("btnToggleCertKeyPassword"), QStringLiteral("Show"));
    lstDecryptMatchingKeys = new QListWidget;
    lstDecryptMatchingKeys->setObjectName(QStringLiteral("lstDecryptMatchingKeys"));
    lstDecryptMatchingKeys->setFixedHeight(120); // room for a handful of key paths
    rbUnwrapPass = new QRadioButton(QStringLiteral("Password"));
    rbUnwrapPass->setObjectName(QStringLiteral("rbUnwrapPass"));
    edtDecryptPassValue =
        MakeMaskedEdit(QStringLiteral("edtDecryptPassValue"), QStringLiteral("Container password"));
    btnToggleDecryptPassValue =
        MakeButton(QStringLiteral("btnToggleDecryptPassValue"), QStringLiteral("Show"));

    // The radio buttons' column; the key and password fields line up to its right.
    auto* Grid = new QGridLayout(grpUnwrapKey);
    // Through this layout both radio buttons become children of grpUnwrapKey, which makes Qt treat
    // them as one exclusive pair.
    Grid->addWidget(rbUnwrapCert, 0, 0);
    Grid->addWidget(edtDecryptCertPath, 0, 1);
    Grid->addWidget(btnSelectDecryptCert, 0, 2);
    Grid->addWidget(edtCertKeyPassword, 1, 1);
    Grid->addWidget(btnToggleCertKeyPassword, 1, 2);
    // The list spans both the edit column and the button column.
    Grid->addWidget(lstDecryptMatchingKeys, 2, 1, 1, 2);
    Grid->addWidget(rbUnwrapPass, 3, 0);
    Grid->addWidget(edtDecryptPassValue, 3, 1);
    Grid->addWidget(btnToggleDecryptPassValue, 3, 2);
    Grid->setColumnStretch(1, 1);
    return grpUnwrapKey;
}

void TFormVarnelGenerator::ConnectDecryptHandlers() {
    OnClick(btnSelectDecryptInput, &TFormVarnelGenerator::btnSelectDecryptInputClick);
    OnClick(btnSelectDecryptOutput, &TFormVarnelGenerator::btnSelectDecryptOutputClick);
    OnClick(btnSelectDecryptCert, &TFormVarnelGenerator::btnSelectDecryptCertClick);
    OnClick(btnDecryptExecute, &TFormVarnelGenerator::btnDecryptExecuteClick);
    // The handler reads the list's current item, not the item passed by the signal.
    connect(lstDecryptMatchingKeys, &QListWidget::itemClicked, this,
            [this] { RunGuarded([this] { lstDecryptMatchingKeysClick(); }); });
}

void TFormVarnelGenerator::btnSelectDecryptInputClick() {
    QString Path;
    // Cancelling the dialog changes nothing. A chosen file replaces the input and output paths and
    // the inspection results.
    if (ExecuteOpenDialog(QStringLiteral("Varnel (*.tdf)|*.tdf"), FolderText(GetDataFolder()),
                          Path))
        UseContainerFile(Path);
}

// The output is proposed beside the container; then the container is inspected.
void TFormVarnelGenerator::UseContainerFile(const QString& APath) {
    edtDecryptInput->setText(APath);
    // Any output path typed earlier is replaced by the proposal.
    edtDecryptOutput->setText(ProposedPlaintextPath(APath));
    // InspectDecryptContainer clears the matching-key list first, so keys found for a previous
    // container do not linger.
    InspectDecryptContainer();
}

void TFormVarnelGenerator::btnSelectDecryptOutputClick() {
    FSaveDialog.Filter = QStringLiteral("All Restored Plaintext Files (*.*)|*.*");
    FSaveDialog.DefaultExt.clear();
    FSaveDialog.InitialDir = FolderText(GetDataFolder());
    // Cancelling leaves the output field unchanged.
    if (ExecuteSaveDialog())
        edtDecryptOutput->setText(FSaveDialog.FileName);
}

void TFormVarnelGenerator::btnSelectDecryptCertClick() {
    QString Path;
    // The radio buttons stay as they are: a key chosen while "Password" is
    // selected is used only once the user selects "Private key".
    if (ExecuteOpenDialog(QStringLiteral("Private Key or Identity Bundle "
                                         "(*.pem;*.p12;*.pfx;*.key)|*.pem;*.p12;*.pfx;*.key"),
                          FolderText(GetCertificatesFolder()), Path))
        edtDecryptCertPath->setText(Path);
}

// Picking a listed key switches to private-key access and clears the key password, since the
// earlier key's password need not fit this one.
void TFormVarnelGenerator::lstDecryptMatchingKeysClick() {
    QListWidgetItem* Item = lstDecryptMatchingKeys->currentItem();
    if (!Item)
        return;
    rbUnwrapCert->setChecked(true);
    edtDecryptCertPath->setText(Item->text());
    edtCertKeyPassword->clear();
    UpdateDecryptModeControls();
}

// Only the two paths are checked here. The key and password are checked in RestorePlaintext, whose
// errors end up in the log instead of a warning box.
void TFormVarnelGenerator::btnDecryptExecuteClick() {
    if (!QFileInfo(edtDecryptInput->text()).isFile()) {
        WarnUser(QStringLiteral("Select an existing Varnel package first."));
        return;
    }
    // An output path of blanks only counts as missing.
    if (TrimText(edtDecryptOutput->text().toStdString()).empty()) {
        WarnUser(QStringLiteral("Select a plaintext output file first."));
        return;
    }
    try {
        RestorePlaintext();
    } catch (const std::exception& E) {
        // A cancelled run also ends in an exception. CancelRequested tells it apart from a real
        // failure, so cancelling is not logged as an error.
        if (pnlRun->CancelRequested())
            LogMessage(QStringLiteral("Decryption cancelled."));
        else
            LogMessage(QStringLiteral("Decryption failed: ") +
                       QString::fromStdString(EscapeControlCharacters(E.what())));
    }
}

// The key is read from its file for every decryption, also when it is the
// sender identity the window already holds.
void TFormVarnelGenerator::RestorePlaintext() {
    // Stays null on the password path.
    std::unique_ptr<TOpenSSLCert> Identity;
    QString Password;
    if (rbUnwrapCert->isChecked()) {
        const QString KeyPath = edtDecryptCertPath->text();
        if (!QFileInfo(KeyPath).isFile())
            throw EVarnelError("Select a private key or identity bundle first.");
        QString UsedPassword;
        // UsedPassword receives the password that actually opened the key. It is written back to
        // the field only after the identity has passed CheckDecryptionIdentity, so a rejected
        // identity leaves the field as it was.
        Identity = LoadIdentityWithPrompt(KeyPath, edtCertKeyPassword->text(),
                                          QStringLiteral("Decryption identity"), UsedPassword);
        if (!Identity)
            throw EVarnelError("The selected identity does not contain a private key.");
        CheckDecryptionIdentity(*Identity, GetCertificatesFolder().string());
        edtCertKeyPassword->setText(UsedPassword);
        LogMessage(QStringLiteral("Decrypting with recipient identity..."));
    } else {
        Password = edtDecryptPassValue->text();
        if (Password.isEmpty())
            throw EVarnelError("Enter the passphrase for password-based unwrapping.");
        LogMessage(QStringLiteral("Decrypting with passphrase..."));
    }
    // The signer question comes only after the key or passphrase has been accepted, so a wrong key
    // is reported before the user is asked about trust.
    if (!ConfirmUntrustedSigner()) {
        LogMessage(QStringLiteral("Decryption stopped: the container's signer is not trusted."));
        return;
    }
    // Read before the work leaves for its thread; the fields may change meanwhile.
    const std::string InputFile = edtDecryptInput->text().toStdString();
    const QString OutputFile = edtDecryptOutput->text();
    const TSignerCheck SignerCheck{GetCertificatesFolder().string()};
    std::string PasswordText = Password.toStdString();
    // PasswordText must outlive the Run call, which captures it by reference. WipePassword is
    // bound to it for the whole method, including when DecryptFile throws.
    TWipeOnExit WipePassword(PasswordText);
    TRunPanel::TScope Scope(*pnlRun, QStringLiteral("Decrypting..."), true);
    const TDecryptResult Result = pnlRun->Run([&] {
        // Identity.get() is null on the password path, and PasswordText is empty on the key path.
        return TTDFManager::DecryptFile(InputFile, OutputFile.toStdString(), Identity.get(),
                                        PasswordText, pnlRun->Reporter(), SignerCheck,
                                        pnlRun->Cancellation());
    });
    // Reached only when DecryptFile returned; a failure or cancellation throws past this point to
    // btnDecryptExecuteClick.
    ReportRestoredPlaintext(OutputFile, Result);
}

void TFormVarnelGenerator::ReportRestoredPlaintext(const QString& AOutputPath,
                                                   const TDecryptResult& AResult) {
    // The signer status of the decrypted container is logged first, then the output path.
    LogMessage(QString::fromStdString(SignerStatusLine(AResult.Signer)));
    LogMessage(QStringLiteral("Plaintext restored: ") + AOutputPath);
}
