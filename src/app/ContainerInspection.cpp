// Inspection of a chosen container on the Decrypt tab: read its manifest
// (nothing is decrypted), report what it offers and preselect the access
// method and a local key that fits one of its recipients.
#include "app/AppFolders.h"
#include "app/InspectionFindings.h"
#include "app/TFormVarnelGenerator.h"
#include "app/TRunPanel.h"
#include "container/manifest/LabelText.h"
#include "container/manifest/SignerStatus.h"
#include "container/manifest/TVarnelManifest.h"
#include "container/zip/ReadManifestText.h"
#include "container/zip/TZipReader.h"
#include "crypto/TCertLoader.h"
#include "platform/DisplayText.h"
#include "platform/TextCompare.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {
struct TReadManifest {
    std::string Text;
    TVarnelManifest Manifest;
};

TReadManifest ReadContainerManifest(const std::string& AContainerPath) {
    const TZipReader Archive(AContainerPath);
    std::string Json;
    try {
        Json = ReadManifestText(Archive, "0.manifest.json");
    } catch (const std::exception&) {
        // Containers of an earlier layout name the entry without the index.
        Json = ReadManifestText(Archive, "manifest.json");
    }
    TVarnelManifest Manifest = TVarnelManifest::FromJson(Json);
    return {std::move(Json), std::move(Manifest)};
}

// A text from the container for the log: one line, no control characters.
QString Shown(const std::string& AText) {
    return QString::fromStdString(EscapeControlCharacters(AText));
}

bool IsKeyFileName(const fs::path& APath) {
    const std::string Extension = LowerFileExtension(APath.filename().string());
    return Extension == ".key" || Extension == ".pem" || Extension == ".p12" || Extension == ".pfx";
}

bool HoldsCertificateOf(const TOpenSSLCert& AObject, const std::string& AKid) {
    return AObject.HasCertificate() && SameTextIgnoringCase(AObject.GetCertificateID(), AKid);
}

// Whether AKeyFile holds the private key of the certificate AKid, found
// without asking for any password.
bool KeyFileMatchesKid(const std::string& AKeyFile, const std::string& AKid) {
    TOpenSSLCertPtr Loaded;
    try {
        Loaded = TCertLoader::LoadFromFile(AKeyFile, "");
    } catch (const std::exception&) {
        // Most likely protected by a password: the certificate file beside
        // it tells whose key it is. A broken certificate file there is
        // reported, not passed over.
        std::string CertificateFile;
        return TCertLoader::FindPairedCertificateFile(AKeyFile, CertificateFile) &&
               HoldsCertificateOf(*TCertLoader::LoadFromFile(CertificateFile, ""), AKid);
    }
    return Loaded->HasPrivateKey() && HoldsCertificateOf(*Loaded, AKid);
}
} // namespace

void TFormVarnelGenerator::InspectDecryptContainer() {
    lstDecryptMatchingKeys->clear();
    const QString ContainerPath = edtDecryptInput->text();
    if (!QFileInfo(ContainerPath).isFile())
        return;
    // The reads run off the window's thread; what they found is reported here.
    TRunPanel::TScope Scope(*pnlRun, QStringLiteral("Inspecting container..."), false);
    try {
        const std::string Path = ContainerPath.toStdString();
        const TReadManifest Read = pnlRun->Run([&Path] { return ReadContainerManifest(Path); });
        const TVarnelManifest& Manifest = Read.Manifest;
        LogMessage(QStringLiteral("Container object: ") + Shown(Manifest.objectId));
        const TPayloadSource& Source = Manifest.payload.source;
        LogMessage(QStringLiteral("Payload: ") + Shown(Source.fileName) + QStringLiteral(" (") +
                   Shown(Source.mimeType) + QStringLiteral(")"));
        LogLabelAndSigner(Manifest, Read.Text);
        TInspectionFindings Findings;
        for (const TRecipientKeyAccess& Entry : Manifest.encryptionInformation.keyAccess)
            NoteKeyAccessEntry(Entry, Findings);
        ApplyInspectionFindings(Findings);
        UpdateDecryptModeControls();
    } catch (const std::exception& E) {
        LogMessage(QStringLiteral("Container inspection failed: ") + Shown(E.what()));
    }
}

// Nothing in the label is vouched for unless a trusted signer signed it, so
// the two are shown together.
void TFormVarnelGenerator::LogLabelAndSigner(const TVarnelManifest& AManifest,
                                             const std::string& AManifestText) {
    const ToLABELAssertion& Label = AManifest.oLABEL;
    LogMessage(QStringLiteral("Security label: ") + Shown(DescribeClassification(Label.class_)) +
               QStringLiteral(" | releasability: ") + Shown(JoinLabelList(Label.rel)) +
               QStringLiteral(" | categories: ") + Shown(JoinLabelList(Label.cat)) +
               QStringLiteral(" | originator: ") + Shown(Label.org));
    const TSignerStatus Status =
        InspectSignerStatus(AManifest, AManifestText, GetCertificatesFolder().string());
    LogMessage(QString::fromStdString(SignerStatusLine(Status)));
}

bool TFormVarnelGenerator::ConfirmUntrustedSigner() {
    TSignerStatus Status;
    try {
        const TReadManifest Read = ReadContainerManifest(edtDecryptInput->text().toStdString());
        Status = InspectSignerStatus(Read.Manifest, Read.Text, GetCertificatesFolder().string());
    } catch (const std::exception&) {
        return true; // decryption itself reports what is wrong with the container
    }
    // A signature that does not verify fails the decryption anyway; the HMAC
    // has no signer to warn about (the log line says so).
    if (Status.Protection != TRootProtection::rpSignature || !Status.SignatureValid ||
        Status.Trusted)
        return true;
    return FServices.Confirm(
        QString::fromStdString(SignerStatusLine(Status)) +
        QStringLiteral("\n\nThe trust folder does not vouch for this signer, so nothing vouches "
                       "for the container's security label, file name or metadata: anyone could "
                       "have changed them and signed the container anew.\n\nDecrypt it anyway?"));
}

void TFormVarnelGenerator::NoteKeyAccessEntry(const TRecipientKeyAccess& AEntry,
                                              TInspectionFindings& AFindings) {
    if (SameTextIgnoringCase(AEntry.accessMode, "pass")) {
        AFindings.PasswordAccess = true;
        return;
    }
    if (!SameTextIgnoringCase(AEntry.accessMode, "cert"))
        return;
    AFindings.CertificateAccess = true;
    const QString Kid = QString::fromStdString(AEntry.kid);
    LogMessage(QStringLiteral("Certificate access available for kid: ") + Shown(AEntry.kid));
    if (FSenderCert && FSenderCert->HasPrivateKey() &&
        SameTextIgnoringCase(FSenderCert->GetCertificateID(), AEntry.kid)) {
        AFindings.SenderMatch = true;
        if (!edtSenderCertPath->text().isEmpty())
            AddMatchingKey(edtSenderCertPath->text());
        return;
    }
    QString Path;
    if (!pnlRun->Run([&] { return FindLocalIdentityForKid(Kid, Path); }))
        return;
    AddMatchingKey(Path);
    if (!AFindings.LocalMatch) {
        AFindings.LocalMatch = true;
        AFindings.LocalMatchKid = Kid;
        AFindings.LocalMatchPath = Path;
    }
}

// A container that offers both methods opens on the key when one is at
// hand, on the password otherwise.
void TFormVarnelGenerator::ApplyInspectionFindings(const TInspectionFindings& AFindings) {
    if (AFindings.SenderMatch) {
        rbUnwrapCert->setChecked(true);
        edtDecryptCertPath->setText(edtSenderCertPath->text());
        edtCertKeyPassword->setText(edtSenderKeyPassword->text());
        SelectMatchingKey(edtSenderCertPath->text());
        LogMessage(QStringLiteral("Loaded sender identity matches a container recipient; using it "
                                  "for decrypt."));
    } else if (AFindings.LocalMatch) {
        rbUnwrapCert->setChecked(true);
        edtDecryptCertPath->setText(AFindings.LocalMatchPath);
        edtCertKeyPassword->clear();
        SelectMatchingKey(AFindings.LocalMatchPath);
        LogMessage(QStringLiteral("Preselected local decryption identity for kid ") +
                   Shown(AFindings.LocalMatchKid.toStdString()) + QStringLiteral(": ") +
                   AFindings.LocalMatchPath);
    } else if (AFindings.PasswordAccess) {
        rbUnwrapPass->setChecked(true);
        LogMessage(QStringLiteral("Password access detected; enter the passphrase to decrypt."));
    } else if (AFindings.CertificateAccess) {
        rbUnwrapCert->setChecked(true);
        LogMessage(QStringLiteral("Certificate access detected; select the matching private key."));
    } else {
        LogMessage(QStringLiteral("No supported key access entries were found in the manifest."));
    }
}

void TFormVarnelGenerator::AddMatchingKey(const QString& APath) {
    for (int Row = 0; Row < lstDecryptMatchingKeys->count(); ++Row)
        if (lstDecryptMatchingKeys->item(Row)->text().compare(APath, Qt::CaseInsensitive) == 0)
            return;
    lstDecryptMatchingKeys->addItem(APath);
}

void TFormVarnelGenerator::SelectMatchingKey(const QString& APath) {
    for (int Row = 0; Row < lstDecryptMatchingKeys->count(); ++Row)
        if (lstDecryptMatchingKeys->item(Row)->text().compare(APath, Qt::CaseInsensitive) == 0) {
            lstDecryptMatchingKeys->setCurrentRow(Row);
            return;
        }
}

bool TFormVarnelGenerator::FindLocalIdentityForKid(const QString& AKid, QString& APath) {
    APath.clear();
    if (AKid.isEmpty())
        return false;
    const std::string Kid = AKid.toStdString();
    for (const fs::directory_entry& Entry : fs::directory_iterator(GetCertificatesFolder())) {
        std::error_code Ec;
        if (!Entry.is_regular_file(Ec) || !IsKeyFileName(Entry.path()))
            continue;
        if (KeyFileMatchesKid(Entry.path().string(), Kid)) {
            APath = QString::fromStdString(Entry.path().string());
            return true;
        }
    }
    return false;
}
