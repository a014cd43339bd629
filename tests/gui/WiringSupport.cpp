/*
 * Helpers that let the GUI tests create identities, write their key and certificate files, build
 * and alter containers, and read back what the window shows. The identity helpers wrap
 * MakeIdentity and CertObject. The file helpers pass each QString path through Utf8 to the
 * byte-level file functions and return the path they wrote. MakeContainer hands recipient and
 * sender certificates to TTDFManager::EncryptFile, and EditManifest then rewrites that container's
 * manifest entry in place. The last three functions flatten a harness log or a QListWidget into a
 * QStringList.
 */
#include "WiringSupport.h"

#include "container/TTDFManager.h"
#include "crypto/TCertLoader.h"
#include "support/CertObjects.h"
#include "support/ContainerEditor.h"
#include "support/TestFolder.h"

#include <QListWidget>

#include <chrono>

namespace {
// QString::toStdString encodes as UTF-8, so paths with non-ASCII characters reach the file
// functions as UTF-8 bytes.
std::string Utf8(const QString& AText) {
    return AText.toStdString();
}
} // namespace

TTestIdentity NewIdentity(const std::string& ACommonName, int ASlot,
                          const TTestCertOptions& AOptions) {
    // Works on a copy, so the caller's options stay unchanged while CommonName is always
    // overridden by ACommonName.
    TTestCertOptions Options = AOptions;
    Options.CommonName = ACommonName;
    return MakeIdentity(TestKey(TTestKeyKind::P256, ASlot), Options);
}

QString KidOf(const TTestIdentity& AIdentity) {
    return QString::fromStdString(CertObject(AIdentity, false)->GetCertificateID());
}

QString LabelOf(const TTestIdentity& AIdentity) {
    return QString::fromStdString(CertObject(AIdentity, false)->GetRecipientLabel());
}

QString DisplayNameOf(const TTestIdentity& AIdentity) {
    return QString::fromStdString(CertObject(AIdentity, false)->GetDisplayName());
}

QString WriteIdentity(const TTestIdentity& AIdentity, const QString& AFolder,
                      const std::string& AName, const std::optional<std::string>& APassword) {
    WriteIdentityFiles(AIdentity, Utf8(AFolder), AName, APassword);
    // The path is rebuilt here from folder and name, so it points at the written file only if
    // WriteIdentityFiles names it "<name>.pem".
    return AFolder + u'/' + QString::fromStdString(AName) + QStringLiteral(".pem");
}

QString WriteKeyAndCertificate(const TTestIdentity& AIdentity, const QString& AFolder,
                               const std::string& AName,
                               const std::optional<std::string>& APassword) {
    const QString Base = AFolder + u'/' + QString::fromStdString(AName);
    // The certificate is written before the key, and the returned path is the ".key" path that
    // WriteText hands back.
    WriteCertificate(AIdentity, Base + QStringLiteral(".crt"));
    return WriteText(Base + QStringLiteral(".key"), KeyToPem(AIdentity.Key.get(), APassword));
}

QString WriteCertificate(const TTestIdentity& AIdentity, const QString& APath) {
    return WriteText(APath, CertToPem(AIdentity.Cert.get()));
}

QString WriteText(const QString& APath, const std::string& AText) {
    WriteFileText(Utf8(APath), AText);
    return APath;
}

std::string ReadText(const QString& APath) {
    // The bytes are copied unchanged into the string, with no text decoding.
    const TBytes Bytes = ReadFileBytes(Utf8(APath));
    return std::string(Bytes.begin(), Bytes.end());
}

void MakeContainer(const QString& AContainer, const QString& APlaintext,
                   const std::string& APassword,
                   const std::vector<const TTestIdentity*>& ARecipients,
                   const TTestIdentity* ASender) {
    // Held owns the certificate objects so that the raw pointers in Recipients stay valid until
    // EncryptFile returns.
    std::vector<std::unique_ptr<TOpenSSLCert>> Held;
    std::vector<const TOpenSSLCert*> Recipients;
    for (const TTestIdentity* Identity : ARecipients) {
        Held.push_back(CertObject(*Identity, false, "recipient.crt"));
        Recipients.push_back(Held.back().get());
    }
    // With no sender this stays null, and EncryptFile receives a null sender pointer.
    const std::unique_ptr<TOpenSSLCert> Sender = ASender ? CertObject(*ASender, true) : nullptr;
    TTDFManager::EncryptFile(Utf8(APlaintext), Utf8(AContainer), &Recipients, Sender.get(), 1048576,
                             "UNCLASSIFIED", "USA", true, APassword, "text/plain", "BEL",
                             "TECHNICAL", "", std::chrono::system_clock::now());
}

TVarnelManifest ManifestOf(const QString& AContainer) {
    return TVarnelManifest::FromJson(ManifestTextOf(Utf8(AContainer)));
}

void EditManifest(const QString& AContainer, const std::string& AFrom, const std::string& ATo,
                  const std::string& AEntryName) {
    TZipEntries Entries = ReadZipEntries(Utf8(AContainer));
    for (auto& [Name, Data] : Entries) {
        if (Name != "0.manifest.json")
            continue;
        std::string Json(Data.begin(), Data.end());
        // An empty AFrom starts at npos and skips the loop, because find("") would match at every
        // position. Each new search starts after the inserted ATo, so a replacement that contains
        // AFrom is not replaced again: "aXa" with "a"→"aa" becomes "aaXaa".
        for (std::size_t At = AFrom.empty() ? std::string::npos : Json.find(AFrom);
             At != std::string::npos; At = Json.find(AFrom, At + ATo.size()))
            Json.replace(At, AFrom.size(), ATo);
        Data.assign(Json.begin(), Json.end());
        // Only the entry named "0.manifest.json" is renamed, and with the default AEntryName its
        // name is kept.
        Name = AEntryName;
    }
    WriteZipEntries(Utf8(AContainer), Entries);
}

QString LoaderFailure(const QString& AFile, const std::string& APassword) {
    try {
        TCertLoader::LoadFromFile(Utf8(AFile), APassword);
    } catch (const std::exception& E) {
        // Only std::exception and its subclasses are caught here; any other exception passes to
        // the caller.
        return QString::fromUtf8(E.what());
    }
    // A fixed marker in place of a message, so a test that expects a refusal fails and shows that
    // the file loaded.
    return QStringLiteral("(the file loaded)");
}

QStringList LogTexts(const TWindowHarness& AHarness) {
    QStringList Texts;
    for (const QString& Line : AHarness.LogLines())
        Texts << Line.section(QStringLiteral(" | "), 1);
    return Texts;
}

QStringList ItemTexts(const QListWidget* AList) {
    QStringList Texts;
    for (int Row = 0; Row < AList->count(); ++Row)
        Texts << AList->item(Row)->text();
    return Texts;
}

QStringList CheckedTexts(const QListWidget* AList) {
    QStringList Texts;
    for (int Row = 0; Row < AList->count(); ++Row)
        if (AList->item(Row)->checkState() == Qt::Checked)
            Texts << AList->item(Row)->text();
    return Texts;
}
