// The Encrypt tab: its controls, its file choosers and the one call that
// creates a container.
#include "app/AppFolders.h"
#include "app/ReviewDate.h"
#include "app/TClickableLabel.h"
#include "app/TFormVarnelGenerator.h"
#include "app/TRunPanel.h"
#include "app/WidgetFactory.h"
#include "container/TTDFManager.h"
#include "container/manifest/ContainerDefaults.h"
#include "container/manifest/LabelText.h"
#include "container/manifest/MimeTypes.h"
#include "platform/Bytes.h"
#include "platform/Clock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The package badge has a fixed size in pixels, so the grid column it spans neither grows nor
// shrinks with the window.
constexpr int BadgeWidth = 167;
constexpr int BadgeHeight = 161;

// Trimmed of blanks and control characters only to test for emptiness; the
// text itself is passed on as typed.
bool IsBlank(const QString& AText) {
    // The text goes through std::string and the shared TrimText only for this test, so a field
    // holding nothing but spaces counts as empty. For example, "   " in the target field fails the
    // target check in FindEncryptInputProblem.
    return TrimText(AText.toStdString()).empty();
}

// This is the initial folder for the source, target and metadata choosers. It is converted from
// the filesystem path on every call, so each click follows whatever GetDataFolder returns at that
// moment.
QString DataFolderText() {
    return QString::fromStdString(GetDataFolder().string());
}
} // namespace

// Stacks four parts in the Package group: the file rows, the sender identity, the access method
// and the security label. Only the access-method group gets stretch factor 1, so any spare height
// goes to its recipient list. The Generate and Clear Log buttons are created here but are given to
// MakeActionPage instead of the group. ConnectEncryptHandlers uses the button and edit pointers
// created here, so it depends on this having run first.
QWidget* TFormVarnelGenerator::BuildEncryptTab() {
    grpEncrypt = MakeGroup(QStringLiteral("grpEncrypt"), QStringLiteral("Package"));
    auto* Package = new QVBoxLayout(grpEncrypt);
    UseCompactSpacing(Package);
    Package->addWidget(BuildPackageFileRows());
    Package->addWidget(BuildSenderIdentityGroup());
    Package->addWidget(BuildAccessMethodGroup(), 1);
    Package->addWidget(BuildSecurityLabelGroup());

    btnGenerate = MakeActionButton(QStringLiteral("btnGenerate"),
                                   QStringLiteral("Encrypt and Create Varnel"));
    btnClearEncryptLog =
        MakeButton(QStringLiteral("btnClearEncryptLog"), QStringLiteral("Clear Log"));
    return MakeActionPage(QStringLiteral("tsEncrypt"), grpEncrypt,
                          {btnGenerate, btnClearEncryptLog});
}

// Builds a grid with one row per file: label in column 0, path edit in column 1 and chooser button
// in column 2. The metadata row also has its Clear button in column 3. Only column 1 stretches, so
// the path edits take the spare width.
QWidget* TFormVarnelGenerator::BuildPackageFileRows() {
    lblInput = MakeLabel(QStringLiteral("lblInput"), QStringLiteral("Source Plaintext:"));
    edtInputFile = MakeEdit(QStringLiteral("edtInputFile"));
    btnSelectInput = MakeButton(QStringLiteral("btnSelectInput"), QStringLiteral("Browse..."));
    lblOutput = MakeLabel(QStringLiteral("lblOutput"), QStringLiteral("Target Varnel Container:"));
    edtOutputFile = MakeEdit(QStringLiteral("edtOutputFile"));
    btnSelectOutput = MakeButton(QStringLiteral("btnSelectOutput"), QStringLiteral("Save To..."));
    lblMetadata = MakeLabel(QStringLiteral("lblMetadata"), QStringLiteral("Metadata File:"));
    edtMetadataFile = MakeEdit(QStringLiteral("edtMetadataFile"),
                               QStringLiteral("Optional plaintext metadata file"));
    btnSelectMetadata =
        MakeButton(QStringLiteral("btnSelectMetadata"), QStringLiteral("Browse..."));
    btnClearMetadata = MakeButton(QStringLiteral("btnClearMetadata"), QStringLiteral("Clear"));

    // The badge's tooltip promises the About box on a double-click. Within this grid it is only
    // placed and sized.
    imgPackageBadge = new TClickableLabel;
    imgPackageBadge->setObjectName(QStringLiteral("imgPackageBadge"));
    imgPackageBadge->setFixedSize(BadgeWidth, BadgeHeight);
    imgPackageBadge->setAlignment(Qt::AlignCenter);
    imgPackageBadge->setToolTip(QStringLiteral("Double-click for About"));

    auto* Rows = new QWidget;
    auto* Grid = new QGridLayout(Rows);
    Grid->setContentsMargins(0, 0, 0, 0);
    Grid->addWidget(lblInput, 0, 0);
    Grid->addWidget(edtInputFile, 0, 1);
    Grid->addWidget(btnSelectInput, 0, 2);
    Grid->addWidget(lblOutput, 1, 0);
    Grid->addWidget(edtOutputFile, 1, 1);
    Grid->addWidget(btnSelectOutput, 1, 2);
    Grid->addWidget(lblMetadata, 2, 0);
    Grid->addWidget(edtMetadataFile, 2, 1);
    Grid->addWidget(btnSelectMetadata, 2, 2);
    Grid->addWidget(btnClearMetadata, 2, 3);
    // The badge starts at row 0, column 4 and spans three rows and one column, so it stands beside
    // all three file rows, centred.
    Grid->addWidget(imgPackageBadge, 0, 4, 3, 1, Qt::AlignCenter);
    Grid->setColumnStretch(1, 1);
    return Rows;
}

// Lays out one row: the identity path, its Load button, the key password and its Show button. The
// path and the password share the spare width at a ratio of 3 to 2.
QGroupBox* TFormVarnelGenerator::BuildSenderIdentityGroup() {
    grpSenderIdentity =
        MakeGroup(QStringLiteral("grpSenderIdentity"), QStringLiteral("Optional Sender Identity"));
    edtSenderCertPath = MakeEdit(QStringLiteral("edtSenderCertPath"),
                                 QStringLiteral("Combined identity bundle..."));
    // The field is read-only, so it only ever shows a path that LoadSenderIdentity loaded.
    // btnSelectSenderCertClick clears it when a load fails, so it never names an identity that
    // FSenderCert does not hold.
    edtSenderCertPath->setReadOnly(true);
    btnSelectSenderCert =
        MakeButton(QStringLiteral("btnSelectSenderCert"), QStringLiteral("Load Identity..."));
    // The password typed here is offered first when an identity loads. After a successful load,
    // LoadSenderIdentity replaces it with the password that actually opened the key.
    edtSenderKeyPassword = MakeMaskedEdit(QStringLiteral("edtSenderKeyPassword"),
                                          QStringLiteral("Identity key password"));
    btnToggleSenderKeyPassword =
        MakeButton(QStringLiteral("btnToggleSenderKeyPassword"), QStringLiteral("Show"));

    auto* Row = new QHBoxLayout(grpSenderIdentity);
    UseCompactSpacing(Row);
    Row->addWidget(edtSenderCertPath, 3);
    Row->addWidget(btnSelectSenderCert);
    Row->addWidget(edtSenderKeyPassword, 2);
    Row->addWidget(btnToggleSenderKeyPassword);
    return grpSenderIdentity;
}

// Certificate access and password access are independent check boxes, so both can be on at once;
// certificate access starts checked. The certificate list gets the group's stretch, and its
// 56-pixel minimum height keeps a few rows visible.
QGroupBox* TFormVarnelGenerator::BuildAccessMethodGroup() {
    grpAuthMode = MakeGroup(QStringLiteral("grpAuthMode"), QStringLiteral("Access Method"));
    rbModeCert = new QCheckBox(QStringLiteral("Recipient certificate"));
    rbModeCert->setObjectName(QStringLiteral("rbModeCert"));
    rbModeCert->setChecked(true);
    btnAddCert = MakeButton(QStringLiteral("btnAddCert"), QStringLiteral("Add Recipient..."));
    lblRecipientFilter = MakeLabel(QStringLiteral("lblRecipientFilter"), QStringLiteral("Find:"));
    // The placeholder names the fields the filter is matched against: SearchTextOf joins a
    // certificate's label, email, display name, issuer and kid, lowercased in ASCII only.
    edtRecipientFilter =
        MakeEdit(QStringLiteral("edtRecipientFilter"), QStringLiteral("email, CN, issuer, kid"));
    lstCertificates = MakeCheckList(QStringLiteral("lstCertificates"));
    lstCertificates->setMinimumHeight(56);
    rbModePass = new QCheckBox(QStringLiteral("Password"));
    rbModePass->setObjectName(QStringLiteral("rbModePass"));
    edtPasswordValue =
        MakeMaskedEdit(QStringLiteral("edtPasswordValue"), QStringLiteral("Encryption password"));
    btnTogglePasswordValue =
        MakeButton(QStringLiteral("btnTogglePasswordValue"), QStringLiteral("Show"));

    auto* CertRow = new QHBoxLayout;
    CertRow->addWidget(rbModeCert);
    CertRow->addWidget(btnAddCert);
    CertRow->addSpacing(12);
    CertRow->addWidget(lblRecipientFilter);
    CertRow->addWidget(edtRecipientFilter, 1);
    auto* PasswordRow = new QHBoxLayout;
    PasswordRow->addWidget(rbModePass);
    PasswordRow->addWidget(edtPasswordValue, 1);
    PasswordRow->addWidget(btnTogglePasswordValue);

    auto* Layout = new QVBoxLayout(grpAuthMode);
    UseCompactSpacing(Layout);
    Layout->addLayout(CertRow);
    Layout->addWidget(lstCertificates, 1);
    Layout->addLayout(PasswordRow);
    return grpAuthMode;
}

// Builds a grid for the label values. Classification and Originator share row 0 in columns 1 and
// 3, which stretch equally. Releasability and the data categories each span columns 1 to 3 on
// their own rows.
QGroupBox* TFormVarnelGenerator::BuildSecurityLabelGroup() {
    grpAssertions = MakeGroup(QStringLiteral("grpAssertions"), QStringLiteral("Security Label"));
    lblClass = MakeLabel(QStringLiteral("lblClass"), QStringLiteral("Classification:"));
    // The default comes first and is the one selected.
    cbClassification = MakeDropDown(QStringLiteral("cbClassification"),
                                    {QString::fromUtf8(DefaultClassification),
                                     QStringLiteral("RESTRICTED"), QStringLiteral("CONFIDENTIAL"),
                                     QStringLiteral("SECRET"), QStringLiteral("TOP SECRET")});
    // Index 0 is the default classification, because it is listed first.
    cbClassification->setCurrentIndex(0);
    lblOriginator = MakeLabel(QStringLiteral("lblOriginator"), QStringLiteral("Originator:"));
    // The repeats are the list as users know it: common choices first.
    cbOriginator = MakeDropDown(
        QStringLiteral("cbOriginator"),
        {QStringLiteral("BEL"), QStringLiteral("USA"), QStringLiteral("AUT"), QStringLiteral("BEL"),
         QStringLiteral("CAN"), QStringLiteral("DEU"), QStringLiteral("FRA"), QStringLiteral("GBR"),
         QStringLiteral("USA"), QStringLiteral("EU"), QStringLiteral("NATO")});
    // Index -1 leaves no list entry selected. The default originator is then written as the edit
    // text, which is what CreateContainer reads through currentText().
    cbOriginator->setCurrentIndex(-1);
    cbOriginator->setEditText(QString::fromUtf8(DefaultOriginator));
    lblReleasability =
        MakeLabel(QStringLiteral("lblReleasability"), QStringLiteral("Releasability:"));
    edtReleasability = MakeEdit(QStringLiteral("edtReleasability"), QString(),
                                QString::fromUtf8(DefaultReleasability));
    lblCategory = MakeLabel(QStringLiteral("lblCategory"), QStringLiteral("Data Category:"));
    lstDataCategories = MakeCheckList(QStringLiteral("lstDataCategories"),
                                      {QStringLiteral("FINANCE"), QStringLiteral("MANAGEMENT"),
                                       QStringLiteral("LOGISTIC"), QStringLiteral("TECHNICAL"),
                                       QStringLiteral("DESIGN")});
    // Five short items side by side keep the label group one line high.
    lstDataCategories->setFlow(QListView::LeftToRight);
    lstDataCategories->setSpacing(2);
    // The height is one row of items plus 12 pixels for the frame and spacing. With the
    // left-to-right flow, all five items sit in that one row. sizeHintForRow(0) needs at least one
    // item, and the list is filled just above.
    lstDataCategories->setFixedHeight(lstDataCategories->sizeHintForRow(0) + 12);

    auto* Grid = new QGridLayout(grpAssertions);
    UseCompactSpacing(Grid);
    Grid->addWidget(lblClass, 0, 0);
    Grid->addWidget(cbClassification, 0, 1);
    Grid->addWidget(lblOriginator, 0, 2);
    Grid->addWidget(cbOriginator, 0, 3);
    Grid->addWidget(lblReleasability, 1, 0);
    Grid->addWidget(edtReleasability, 1, 1, 1, 3);
    Grid->addWidget(lblCategory, 2, 0);
    Grid->addWidget(lstDataCategories, 2, 1, 1, 3);
    Grid->setColumnStretch(1, 1);
    Grid->setColumnStretch(3, 1);
    return grpAssertions;
}

// The filter and the list's item changes go through RunGuarded like the click handlers.
// RefreshRecipientList blocks the list's signals while it rebuilds, so itemChanged only reaches
// lstCertificatesClickCheck for the user's own edits.
void TFormVarnelGenerator::ConnectEncryptHandlers() {
    OnClick(btnSelectInput, &TFormVarnelGenerator::btnSelectInputClick);
    OnClick(btnSelectOutput, &TFormVarnelGenerator::btnSelectOutputClick);
    OnClick(btnSelectMetadata, &TFormVarnelGenerator::btnSelectMetadataClick);
    OnClick(btnClearMetadata, &TFormVarnelGenerator::btnClearMetadataClick);
    OnClick(btnGenerate, &TFormVarnelGenerator::btnGenerateClick);
    OnClick(btnAddCert, &TFormVarnelGenerator::btnAddCertClick);
    OnClick(btnSelectSenderCert, &TFormVarnelGenerator::btnSelectSenderCertClick);
    connect(edtRecipientFilter, &QLineEdit::textChanged, this,
            [this] { RunGuarded([this] { edtRecipientFilterChange(); }); });
    // itemChanged fires for any change to an item, not only its check box.
    // lstCertificatesClickCheck re-reads the check state each time, so a change to anything else
    // just writes the same mark again.
    connect(lstCertificates, &QListWidget::itemChanged, this, [this](QListWidgetItem* AItem) {
        RunGuarded([this, AItem] { lstCertificatesClickCheck(AItem); });
    });
}

// On cancel, both path fields stay as they were. On a choice, UseSourceFile also overwrites the
// target field.
void TFormVarnelGenerator::btnSelectInputClick() {
    QString Path;
    if (ExecuteOpenDialog(QStringLiteral("All Files (*.*)|*.*"), DataFolderText(), Path))
        UseSourceFile(Path);
}

// The target is proposed beside the source, replacing whatever stood there.
void TFormVarnelGenerator::UseSourceFile(const QString& APath) {
    // For example, the source /data/report.pdf proposes /data/report.pdf.tdf. Any target the user
    // chose earlier is lost, so the source has to be chosen before the target.
    edtInputFile->setText(APath);
    edtOutputFile->setText(APath + QStringLiteral(".tdf"));
}

void TFormVarnelGenerator::btnSelectOutputClick() {
    // FSaveDialog is shared with ExportCertificate, which leaves its own .crt filter and extension
    // in it. That is why Filter, DefaultExt and InitialDir are all set again here on every call.
    FSaveDialog.Filter = QStringLiteral("Varnel Container (*.tdf)|*.tdf");
    FSaveDialog.DefaultExt = QStringLiteral("tdf");
    FSaveDialog.InitialDir = DataFolderText();
    // DefaultExt gives a name typed without an extension the ending .tdf, as TFileDialogState
    // describes.
    if (ExecuteSaveDialog())
        edtOutputFile->setText(FSaveDialog.FileName);
}

void TFormVarnelGenerator::btnSelectMetadataClick() {
    QString Path;
    if (ExecuteOpenDialog(QStringLiteral("Metadata Files (*.*)|*.*"), DataFolderText(), Path))
        edtMetadataFile->setText(Path);
}

// A cleared field makes metadata optional again: FindEncryptInputProblem skips the file check for
// a blank field, and CreateContainer passes an empty name.
void TFormVarnelGenerator::btnClearMetadataClick() {
    edtMetadataFile->clear();
}

// A failed input check is logged and shown as a warning, and nothing starts. Any std::exception
// from CreateContainer only reaches the log. If the run panel reports a cancel request, the
// exception is logged as a cancellation rather than a failure.
void TFormVarnelGenerator::btnGenerateClick() {
    const QString Problem = FindEncryptInputProblem();
    if (!Problem.isEmpty()) {
        WarnUser(Problem);
        return;
    }
    try {
        CreateContainer();
    } catch (const std::exception& E) {
        if (pnlRun->CancelRequested())
            LogMessage(QStringLiteral("Encryption cancelled."));
        else
            LogMessage(QStringLiteral("Encryption failed: ") + QString::fromUtf8(E.what()));
    }
}

// The first failed input check, in the order the user is told about them;
// empty when everything is in place.
QString TFormVarnelGenerator::FindEncryptInputProblem() const {
    // isFile() is false for a missing path, a folder and an empty field, so this one test covers
    // all three.
    if (!QFileInfo(edtInputFile->text()).isFile())
        return QStringLiteral("Select an existing source file first.");
    if (IsBlank(edtOutputFile->text()))
        return QStringLiteral("Select a target Varnel file first.");
    // The metadata file is checked only when the field is not blank, so it stays optional.
    if (!IsBlank(edtMetadataFile->text()) && !QFileInfo(edtMetadataFile->text()).isFile())
        return QStringLiteral("Select an existing metadata file or clear the metadata field.");
    // A password of blanks only is a password.
    if (rbModePass->isChecked() && edtPasswordValue->text().isEmpty())
        return QStringLiteral("Enter a passphrase for password-based wrapping.");
    // This check comes after the password test, but that test only applies when password access is
    // checked. With neither box checked, the password test is skipped and this message is the one
    // shown.
    if (!rbModeCert->isChecked() && !rbModePass->isChecked())
        return QStringLiteral("Choose certificate access, password access, or both.");
    // A loaded sender identity alone is enough for certificate access, because
    // GatherSelectedRecipients passes FSenderCert on to GatherRecipients. For example, with no
    // recipient checked but a sender loaded, the check passes.
    if (rbModeCert->isChecked() && CountCheckedRecipients() == 0 && !FSenderCert)
        return QStringLiteral("Check at least one recipient certificate or load a sender "
                              "identity for certificate access.");
    // An empty string means every check passed.
    return QString();
}

// Every value is read from the window before the work leaves for its
// thread; the controls may change while it runs.
void TFormVarnelGenerator::CreateContainer() {
    // Without certificate access the vector is empty, but EncryptFile still receives its address.
    const std::vector<const TOpenSSLCert*> Recipients =
        rbModeCert->isChecked() ? GatherSelectedRecipients() : std::vector<const TOpenSSLCert*>();
    // The password is copied out only in password mode. WipePassword is declared right after it,
    // so it covers every exit from this function, including an exception thrown from the run.
    std::string Password =
        rbModePass->isChecked() ? edtPasswordValue->text().toStdString() : std::string();
    TWipeOnExit WipePassword(Password);
    LogMessage(QStringLiteral("Encrypting and packaging container..."));
    const std::string InputFile = edtInputFile->text().toStdString();
    const QString OutputFile = edtOutputFile->text();
    const std::string Classification = cbClassification->currentText().toStdString();
    const std::string Releasability = edtReleasability->text().toStdString();
    // The MIME type is derived from the source file's name, not from its contents.
    const std::string MimeType = GetMimeTypeForFile(InputFile);
    const std::string Originator = cbOriginator->currentText().toStdString();
    const std::string Categories = GetSelectedDataCategories().toStdString();
    // The metadata path is trimmed, so a field of blanks becomes an empty name, matching the blank
    // test in FindEncryptInputProblem.
    const std::string MetadataFile = TrimText(edtMetadataFile->text().toStdString());
    // This is a pointer to the held sender identity and is not a copy. The lambda passed to Run
    // captures this and the other locals by reference, so they must outlive the work Run performs.
    const TOpenSSLCert* Sender = FSenderCert.get();
    // The review date is computed once, from the UTC time at the start of the run.
    const auto ReviewDate = ReviewDateFrom(NowUtc());
    // The scope is held until CreateContainer returns or throws, which includes the success log
    // line.
    TRunPanel::TScope Scope(*pnlRun, QStringLiteral("Encrypting..."), true);
    pnlRun->Run([&] {
        // Progress and cancellation come from the run panel, so a cancel request there reaches
        // EncryptFile. If EncryptFile throws, the success line below is skipped and
        // btnGenerateClick logs the outcome.
        TTDFManager::EncryptFile(InputFile, OutputFile.toStdString(), &Recipients, Sender,
                                 DefaultSegmentSize, Classification, Releasability, true, Password,
                                 MimeType, Originator, Categories, MetadataFile, ReviewDate,
                                 pnlRun->Reporter(), pnlRun->Cancellation());
    });
    LogMessage(QStringLiteral("Varnel package created: ") + OutputFile);
}

// Joins the checked categories in list order, for example FINANCE and DESIGN become "FINANCE,
// DESIGN". With none checked, the result is an empty string.
QString TFormVarnelGenerator::GetSelectedDataCategories() const {
    QStringList Checked;
    for (int Row = 0; Row < lstDataCategories->count(); ++Row)
        if (lstDataCategories->item(Row)->checkState() == Qt::Checked)
            Checked << lstDataCategories->item(Row)->text();
    return Checked.join(QStringLiteral(", "));
}
