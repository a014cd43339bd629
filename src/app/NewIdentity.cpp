// Identities made in the window: "New Identity..." writes a key and its
// self-signed certificate into the Certificates folder, and "Export
// Certificate..." saves a certificate where the user wants to send it from.
#include "app/AppFolders.h"
#include "app/TFormVarnelGenerator.h"
#include "app/TNewIdentityDialog.h"
#include "app/TRunPanel.h"
#include "container/manifest/SafeFileName.h"
#include "crypto/TCertLoader.h"
#include "platform/Error.h"

#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QToolButton>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

QString PathText(const fs::path& APath) {
    return QString::fromStdString(APath.string());
}

// The first reason the dialog's entries cannot make an identity; empty when
// they can.
QString FindNewIdentityProblem(const TNewIdentityDialog& ADialog) {
    // CheckIdentityRequest reports a problem by throwing, and its message becomes the problem text
    // shown to the user.
    const TIdentityRequest Request = ADialog.Request();
    try {
        CheckIdentityRequest(Request);
    } catch (const std::exception& E) {
        return QString::fromUtf8(E.what());
    }
    // The name becomes a file name prefix in the Certificates folder. That is why a leading dot
    // and '/' are rejected here in addition to HasForbiddenPathCharacter.
    const std::string& Name = Request.Name;
    if (Name.front() == '.' || Name.find('/') != std::string::npos ||
        HasForbiddenPathCharacter(Name))
        return QStringLiteral("The name cannot be used as a file name: leave out / \" < > | and "
                              "a leading dot.");
    if (ADialog.Password().isEmpty())
        return QStringLiteral("Enter a password for the private key.");
    if (ADialog.Password() != ADialog.PasswordRepeat())
        return QStringLiteral("The two passwords differ.");
    const fs::path Prefix = GetCertificatesFolder() / Name;
    // symlink_status() counts even a dangling link as taken. If the status cannot be read, Ec is
    // set, exists() returns false and the name counts as free.
    for (const fs::path& File : {IdentityKeyFile(Prefix), IdentityCertificateFile(Prefix)})
        if (std::error_code Ec; fs::exists(fs::symlink_status(File, Ec)))
            return QStringLiteral("The Certificates folder already holds ") +
                   PathText(File.filename()) + QStringLiteral("; choose another name.");
    return QString();
}

} // namespace

QToolButton* TFormVarnelGenerator::BuildIdentityMenu() {
    btnIdentityMenu = new QToolButton;
    btnIdentityMenu->setObjectName(QStringLiteral("btnIdentityMenu"));
    btnIdentityMenu->setText(QStringLiteral("Identities"));
    btnIdentityMenu->setToolTip(QStringLiteral("Make your own key and certificate"));
    btnIdentityMenu->setPopupMode(QToolButton::InstantPopup);
    btnIdentityMenu->setAutoRaise(true);
    auto* Menu = new QMenu(btnIdentityMenu);
    QAction* NewIdentity = Menu->addAction(QStringLiteral("New Identity..."));
    NewIdentity->setObjectName(QStringLiteral("actNewIdentity"));
    QAction* Export = Menu->addAction(QStringLiteral("Export Certificate..."));
    Export->setObjectName(QStringLiteral("actExportCertificate"));
    btnIdentityMenu->setMenu(Menu);
    connect(NewIdentity, &QAction::triggered, this,
            [this] { RunGuarded([this] { actNewIdentityClick(); }); });
    connect(Export, &QAction::triggered, this,
            [this] { RunGuarded([this] { actExportCertificateClick(); }); });
    return btnIdentityMenu;
}

void TFormVarnelGenerator::actNewIdentityClick() {
    TNewIdentityDialog Dialog(this);
    // Each problem is shown as a warning, and the check returns true only when there is none. It
    // captures the dialog by reference, which is alive for this whole method.
    Dialog.AcceptCheck = [this, &Dialog] {
        const QString Problem = FindNewIdentityProblem(Dialog);
        if (!Problem.isEmpty())
            WarnUser(Problem);
        return Problem.isEmpty();
    };
    FServices.ExecuteModal(Dialog);
    // If the dialog ends any other way than Accepted, nothing is written.
    if (Dialog.result() != QDialog::Accepted)
        return;
    const TIdentityRequest Request = Dialog.Request();
    const std::string Password = Dialog.Password().toStdString();
    const fs::path Prefix = GetCertificatesFolder() / Request.Name;
    const QString CertificateFile = PathText(IdentityCertificateFile(Prefix));
    try {
        LogMessage(QStringLiteral("Creating identity: ") + QString::fromStdString(Request.Name));
        {
            // The scope sits in its own block, so the run panel is released before the log lines
            // and the certificate reload that follow.
            TRunPanel::TScope Scope(*pnlRun, QStringLiteral("Generating key..."), false);
            pnlRun->Run([&] { WriteNewIdentity(Request, Prefix, Password); });
        }
        LogMessage(QStringLiteral("Identity written: ") + PathText(IdentityKeyFile(Prefix)) +
                   QStringLiteral(", ") + CertificateFile);
        // The written certificate is reloaded with an empty password and added to the recipient
        // list unchecked. If its kid is already listed, AddRecipientCertificate adds nothing.
        AddRecipientCertificate(TCertLoader::LoadFromFile(CertificateFile.toStdString(), ""),
                                CertificateFile, false);
    } catch (const std::exception& E) {
        const QString Text =
            QStringLiteral("Identity creation failed: ") + QString::fromUtf8(E.what());
        LogMessage(Text);
        FServices.ShowError(Text);
        return;
    }
    // The export offer is only reached on success, because every failure above returns first.
    if (FServices.Confirm(QStringLiteral("Identity \"") + QString::fromStdString(Request.Name) +
                          QStringLiteral("\" is ready. Export its certificate now, to send it "
                                         "to the people who will encrypt for you?")))
        ExportCertificate(CertificateFile);
}

void TFormVarnelGenerator::actExportCertificateClick() {
    QString Path;
    if (ExecuteOpenDialog(
            QStringLiteral("X.509 Public Certificates (*.pem;*.crt;*.cer)|*.pem;*.crt;*.cer"),
            PathText(GetCertificatesFolder()), Path))
        ExportCertificate(Path);
}

// Fills the shared FSaveDialog with .crt settings and proposes the source's file name, for example
// alice.crt. It then writes the certificate as PEM to the chosen path, logging and showing any
// failure.
void TFormVarnelGenerator::ExportCertificate(const QString& ACertificateFile) {
    FSaveDialog.Filter = QStringLiteral("X.509 Certificate (*.crt)|*.crt");
    FSaveDialog.DefaultExt = QStringLiteral("crt");
    FSaveDialog.InitialDir = PathText(GetDataFolder());
    FSaveDialog.FileName = QFileInfo(ACertificateFile).fileName();
    if (!ExecuteSaveDialog())
        return;
    const QString Target = FSaveDialog.FileName;
    // Only a certificate leaves this way, never a key that sits in the same file.
    try {
        // The file is read again and only the certificate is written out as PEM, so a source file
        // that also holds a key exports no key.
        const TOpenSSLCertPtr Certificate =
            TCertLoader::LoadFromFile(ACertificateFile.toStdString(), "");
        if (!Certificate->HasCertificate())
            throw EVarnelError("No certificate could be loaded.");
        QFile Out(Target);
        const QByteArray Pem = QByteArray::fromStdString(CertificateToPem(Certificate->X509Cert()));
        // Every step must succeed: opening with truncation, writing all the bytes, and flushing. A
        // short write counts as a failure, and QFile's errorString() supplies the reason.
        if (!Out.open(QIODevice::WriteOnly | QIODevice::Truncate) || Out.write(Pem) != Pem.size() ||
            !Out.flush())
            throw EVarnelError("Cannot write \"" + Target.toStdString() +
                               "\": " + Out.errorString().toStdString());
    } catch (const std::exception& E) {
        const QString Text =
            QStringLiteral("Certificate export failed: ") + QString::fromUtf8(E.what());
        LogMessage(Text);
        FServices.ShowError(Text);
        return;
    }
    LogMessage(QStringLiteral("Certificate exported: ") + Target);
}
