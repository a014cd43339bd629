// Files dropped on the window, identities made in the window, and the
// folders the file dialogs remember.
#include "GuiTestMain.h"
#include "TWindowHarness.h"
#include "WiringSupport.h"
#include "app/AppFolders.h"
#include "app/TNewIdentityDialog.h"
#include "crypto/TCertLoader.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QUrl>

#include <memory>
#include <sys/stat.h>

namespace {

// Converts the path from GetCertificatesFolder into a QString. Its .string() text is read as
// UTF-8, so it can be compared directly with dialog start folders, log lines and file names built
// below.
QString CertificatesFolder() {
    return QString::fromStdString(GetCertificatesFolder().string());
}

// Same conversion for GetDataFolder. The tests expect this folder when a file dialog has nothing
// remembered, or when the remembered folder no longer exists.
QString DataFolder() {
    return QString::fromStdString(GetDataFolder().string());
}

} // namespace

// Qt Test runs init before, and cleanup after, every test function and every data row. Each case
// therefore gets a fresh window, log and set of scripted answers from its own TWindowHarness, and
// nothing carries over from the case before.
class TDropsAndIdentitiesTest : public QObject {
    Q_OBJECT
private slots:
    void init() { FHarness = std::make_unique<TWindowHarness>(); }
    // Destroys the window and its scripted services so the next init starts clean. FHarness is
    // null between cleanup and the next init.
    void cleanup() { FHarness.reset(); }

    void DroppedFilesGoWhereTheyFit_data();
    void DroppedFilesGoWhereTheyFit();
    void SeveralDroppedFilesTakeTheFirst();
    void FoldersAreNotTaken();
    void NewIdentityServesEveryRole_data();
    void NewIdentityServesEveryRole();
    void NewIdentityDialogKeepsMistakesInPlace();
    void DialogsStartWhereTheyWereUsedLast();

private:
    std::unique_ptr<TWindowHarness> FHarness;

    // Valid only while FHarness is set, that is, inside a test function.
    TFormVarnelGenerator& Window() { return FHarness->Window(); }
    QString PathOf(const QString& AName) { return FHarness->PathOf(AName); }

    // A drag of AFiles entering ATarget and, if the window takes it, its drop.
    bool Drop(QWidget* ATarget, const QStringList& AFiles);
    // Besides returning the widget, it switches pcMain to the tab holding that widget, so the drop
    // lands on the page a user would see.
    QWidget* DropTarget(const QString& AWhere);
    // ADialog must really be a TNewIdentityDialog. The dynamic_cast to a reference throws
    // std::bad_cast for any other dialog.
    void FillNewIdentityDialog(QDialog& ADialog, const QString& AName, const QString& AKeyType,
                               const QString& APassword, const QString& ARepeat);
};

// Adds a factory for this class to GuiTestRegistry during static initialisation, so the suite's
// main runs it with the other classes.
VARNEL_GUI_TEST(TDropsAndIdentitiesTest);

// Builds the same mime data a file manager offers: file URLs plus the newline-joined paths as
// text. It aims both events at the centre of ATarget. The result is whether the drop was accepted,
// or false when the drag was already refused at enter.
bool TDropsAndIdentitiesTest::Drop(QWidget* ATarget, const QStringList& AFiles) {
    QMimeData Data;
    QList<QUrl> Urls;
    for (const QString& File : AFiles)
        Urls << QUrl::fromLocalFile(File);
    Data.setUrls(Urls);
    Data.setText(AFiles.join(u'\n')); // as file managers offer them too
    // Integer halves of the size, e.g. a 200x31 widget gives the point (100,15).
    const QPointF At(ATarget->width() / 2, ATarget->height() / 2);
    QDragEnterEvent Enter(At.toPoint(), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(ATarget, &Enter);
    // Qt only delivers a drop after the drag-enter was accepted, so a refused enter ends the
    // gesture here without a drop event.
    if (!Enter.isAccepted())
        return false;
    QDropEvent Dropped(At, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(ATarget, &Dropped);
    return Dropped.isAccepted();
}

// Where on the window a file is dropped: a control of a tab, or elsewhere.
QWidget* TDropsAndIdentitiesTest::DropTarget(const QString& AWhere) {
    // Any AWhere other than the three names falls through to the log, which sits below the tabs;
    // the Encrypt tab is shown for that case.
    if (AWhere == "encrypt") {
        Window().pcMain->setCurrentWidget(Window().tsEncrypt);
        return Window().edtOutputFile; // a text field: the drop must not become its text
    }
    if (AWhere == "decrypt") {
        Window().pcMain->setCurrentWidget(Window().tsDecrypt);
        return Window().grpUnwrapKey;
    }
    if (AWhere == "documentation") {
        Window().pcMain->setCurrentWidget(Window().tsDocumentation);
        // Text views are scroll areas: their drag and drop events reach the viewport, not the
        // outer widget, so the drop is sent there.
        return Window().reUserManual->viewport();
    }
    Window().pcMain->setCurrentWidget(Window().tsEncrypt);
    return Window().memLog->viewport(); // "log": below the tabs
}

// The expected tab follows the file type, not where the file lands, with one exception. Plain
// files always end on Encrypt. A .tdf ends on Decrypt unless dropped on the Encrypt tab, where it
// is taken as a file to encrypt.
void TDropsAndIdentitiesTest::DroppedFilesGoWhereTheyFit_data() {
    QTest::addColumn<QString>("Where");
    QTest::addColumn<QString>("File");
    QTest::addColumn<QString>("Tab"); // where the file ends up
    QTest::newRow("plain file on the Encrypt tab") << "encrypt"
                                                   << "report.pdf"
                                                   << "encrypt";
    QTest::newRow("container on the Encrypt tab") << "encrypt"
                                                  << "old.tdf"
                                                  << "encrypt";
    QTest::newRow("container on the Decrypt tab") << "decrypt"
                                                  << "old.tdf"
                                                  << "decrypt";
    QTest::newRow("plain file on the Decrypt tab") << "decrypt"
                                                   << "report.pdf"
                                                   << "encrypt";
    QTest::newRow("container on the documentation") << "documentation"
                                                    << "old.tdf"
                                                    << "decrypt";
    QTest::newRow("plain file on the documentation") << "documentation"
                                                     << "report.pdf"
                                                     << "encrypt";
    QTest::newRow("container on the log") << "log"
                                          << "old.tdf"
                                          << "decrypt";
}

void TDropsAndIdentitiesTest::DroppedFilesGoWhereTheyFit() {
    QFETCH(QString, Where);
    QFETCH(QString, File);
    QFETCH(QString, Tab);
    // A .tdf is made into a real container holding plain.txt, with "pw" given to MakeContainer, so
    // the Decrypt tab can inspect it. The log then reports password access. Other files only need
    // to exist.
    const QString Path = PathOf(File);
    if (File.endsWith(".tdf"))
        MakeContainer(Path, WriteText(PathOf("plain.txt"), "inside"), "pw", {});
    else
        WriteText(Path, "%PDF");
    // Remembered so that only the log lines caused by the drop are examined.
    const int LinesBefore = LogTexts(*FHarness).size();

    QVERIFY(Drop(DropTarget(Where), {Path}));
    // Dropping for encryption derives the target by appending ".tdf", e.g. .../report.pdf becomes
    // .../report.pdf.tdf. It logs nothing and leaves the Decrypt input empty.
    if (Tab == "encrypt") {
        QCOMPARE(Window().pcMain->currentWidget(), Window().tsEncrypt);
        QCOMPARE(Window().edtInputFile->text(), Path);
        QCOMPARE(Window().edtOutputFile->text(), Path + ".tdf");
        QCOMPARE(Window().edtDecryptInput->text(), QString());
        QCOMPARE(LogTexts(*FHarness).size(), LinesBefore);
    } else {
        // Selected and inspected, as "Select..." does.
        QCOMPARE(Window().pcMain->currentWidget(), Window().tsDecrypt);
        QCOMPARE(Window().edtDecryptInput->text(), Path);
        // The output name drops the container's ".tdf" and appends ".decrypted", e.g. old.tdf
        // becomes old.decrypted in the same folder.
        QCOMPARE(Window().edtDecryptOutput->text(), PathOf("old.decrypted"));
        QCOMPARE(Window().edtInputFile->text(), QString());
        // The first line names the manifest's object id and the last asks for the passphrase.
        // Lines in between are not checked.
        const QStringList Log = LogTexts(*FHarness).mid(LinesBefore);
        QCOMPARE(Log.value(0),
                 "Container object: " + QString::fromStdString(ManifestOf(Path).objectId));
        QCOMPARE(Log.value(Log.size() - 1),
                 QStringLiteral("Password access detected; enter the passphrase to decrypt."));
        QVERIFY(Window().rbUnwrapPass->isChecked());
    }
}

// Only the first path reaches the Encrypt tab. The log names it and the count of dropped files,
// here 2.
void TDropsAndIdentitiesTest::SeveralDroppedFilesTakeTheFirst() {
    const QString First = WriteText(PathOf("a.txt"), "a");
    const QString Second = WriteText(PathOf("b.txt"), "b");
    QVERIFY(Drop(DropTarget("encrypt"), {First, Second}));
    QCOMPARE(Window().edtInputFile->text(), First);
    QCOMPARE(LogTexts(*FHarness).constLast(),
             "One file per container: only " + First + " is taken of the 2 dropped files.");
}

// A folder is refused: the drop reports false, both path fields stay empty and no log line is
// added.
void TDropsAndIdentitiesTest::FoldersAreNotTaken() {
    QDir().mkpath(PathOf("folder"));
    const int LinesBefore = LogTexts(*FHarness).size();
    QVERIFY(!Drop(DropTarget("encrypt"), {PathOf("folder")}));
    QCOMPARE(Window().edtInputFile->text(), QString());
    QCOMPARE(Window().edtOutputFile->text(), QString());
    QCOMPARE(LogTexts(*FHarness).size(), LinesBefore);
}

void TDropsAndIdentitiesTest::FillNewIdentityDialog(QDialog& ADialog, const QString& AName,
                                                    const QString& AKeyType,
                                                    const QString& APassword,
                                                    const QString& ARepeat) {
    auto& Dialog = dynamic_cast<TNewIdentityDialog&>(ADialog);
    Dialog.edtIdentityName->setText(AName);
    // The e-mail field gets one fixed value in every case; only name, key type and passwords vary.
    Dialog.edtIdentityEmail->setText(QStringLiteral("alice@example.org"));
    Dialog.cbIdentityKeyType->setCurrentText(AKeyType);
    Dialog.edtIdentityPassword->setText(APassword);
    Dialog.edtIdentityPasswordRepeat->setText(ARepeat);
}

// Each row pairs a key type offered by the dialog with the root signature algorithm expected when
// the new identity signs a container.
void TDropsAndIdentitiesTest::NewIdentityServesEveryRole_data() {
    QTest::addColumn<QString>("KeyType");
    QTest::addColumn<QString>("SignatureAlgorithm");
    QTest::newRow("EC P-256") << "EC P-256"
                              << "ES256";
    QTest::newRow("RSA 3072") << "RSA 3072"
                              << "RS384";
}

void TDropsAndIdentitiesTest::NewIdentityServesEveryRole() {
    QFETCH(QString, KeyType);
    QFETCH(QString, SignatureAlgorithm);
    TScriptedUIServices& Services = FHarness->Services;
    const QString Password = QStringLiteral("alice-secret");
    // Fills the identity dialog with the same password twice and accepts it when the window shows
    // it modally.
    Services.OnModal = [&](QDialog& ADialog) {
        FillNewIdentityDialog(ADialog, "Alice Example", KeyType, Password, Password);
        ADialog.accept();
    };
    const QString Exported = PathOf("to-send/alice.crt");
    QDir().mkpath(PathOf("to-send"));
    // The single yes answers the confirmation that leads to the export. The one file answer is the
    // path the exported certificate is saved to.
    Services.ConfirmAnswers = {true};
    Services.FileAnswers = {Exported};
    // Triggered through the action found by object name, as a menu or shortcut would do.
    Window().findChild<QAction*>(QStringLiteral("actNewIdentity"))->trigger();

    // The identity is written into the Certificates folder as "<name>.key" and "<name>.crt".
    const QString KeyFile = CertificatesFolder() + "/Alice Example.key";
    const QString CertFile = CertificatesFolder() + "/Alice Example.crt";
    struct stat St {};
    QCOMPARE(::stat(KeyFile.toUtf8().constData(), &St), 0);
    // Masking with 0777 drops the file-type bits; 0600 means only the owner may read and write the
    // private key.
    QCOMPARE(St.st_mode & 0777, 0600u);
    const TOpenSSLCertPtr Certificate = TCertLoader::LoadFromFile(CertFile.toStdString(), "");
    const QString Label = QString::fromStdString(Certificate->GetRecipientLabel());
    const QString Kid = QString::fromStdString(Certificate->GetCertificateID());
    // The list shows exactly the new certificate, under the label its loader reports.
    QCOMPARE(ItemTexts(Window().lstCertificates), QStringList({Label}));
    // mid(1) skips the start-up line. The four lines must appear in this order, with nothing else.
    QCOMPARE(LogTexts(*FHarness).mid(1),
             QStringList({"Creating identity: Alice Example",
                          "Identity written: " + KeyFile + ", " + CertFile,
                          "Found certificate: " + Label, "Certificate exported: " + Exported}));
    // The exported copy is the same certificate: its ID matches the one in the Certificates
    // folder.
    QCOMPARE(QString::fromStdString(
                 TCertLoader::LoadFromFile(Exported.toStdString(), "")->GetCertificateID()),
             Kid);
    // The save dialog suggests the identity name with ".crt" as the file name.
    QCOMPARE(Services.SaveDialogs.back().FileName, QStringLiteral("Alice Example.crt"));

    // Alice signs a container for herself: she is the sender identity (checked
    // against the trust folder that holds her certificate) and a recipient.
    Services.FileAnswers = {KeyFile};
    // Set before the click because loading the sender identity opens the password-protected key.
    Window().edtSenderKeyPassword->setText(Password);
    Window().btnSelectSenderCert->click();
    QCOMPARE(LogTexts(*FHarness).constLast(),
             "Loaded sender identity: Alice Example [kid: " + Kid + "]");
    const QString Source = WriteText(PathOf("orders.txt"), "ship on tuesday\n");
    // The new certificate is the only item, so index 0 is the new identity as recipient.
    Window().lstCertificates->item(0)->setCheckState(Qt::Checked);
    Window().edtInputFile->setText(Source);
    Window().edtOutputFile->setText(Source + ".tdf");
    Window().btnGenerate->click();
    QCOMPARE(LogTexts(*FHarness).constLast(), "Varnel package created: " + Source + ".tdf");
    const TVarnelManifest Manifest = ManifestOf(Source + ".tdf");
    // The signature algorithm follows the key type of the row, and the kid ties the signature to
    // the new certificate.
    QCOMPARE(QString::fromStdString(Manifest.rootSignature.alg), SignatureAlgorithm);
    QCOMPARE(QString::fromStdString(Manifest.rootSignature.kid), Kid);

    // The container opens with the key found in the Certificates folder.
    Services.FileAnswers = {Source + ".tdf"};
    // Selecting the container makes the window find the matching key in the Certificates folder
    // and fill it in.
    Window().btnSelectDecryptInput->click();
    QCOMPARE(Window().edtDecryptCertPath->text(), KeyFile);
    Window().edtCertKeyPassword->setText(Password);
    Window().edtDecryptOutput->setText(PathOf("restored.txt"));
    Window().btnDecryptExecute->click();
    QCOMPARE(LogTexts(*FHarness).constLast(), "Plaintext restored: " + PathOf("restored.txt"));
    QCOMPARE(ReadText(PathOf("restored.txt")), std::string("ship on tuesday\n"));

    // A wrong key password is refused (the prompt is cancelled).
    Window().edtCertKeyPassword->setText(QStringLiteral("not-alices"));
    Window().btnDecryptExecute->click();
    // Only the prefix is fixed; the error text after "Last error: " is not compared.
    QVERIFY(LogTexts(*FHarness).constLast().startsWith(
        "Decryption failed: Decryption identity load cancelled. Last error: "));
}

// Every mistake must be refused with its own message while the dialog stays open, until a valid
// entry is accepted. Refused entries create no files.
void TDropsAndIdentitiesTest::NewIdentityDialogKeepsMistakesInPlace() {
    TScriptedUIServices& Services = FHarness->Services;
    // An existing key with known content, used to prove that a taken name is refused and the file
    // is not overwritten.
    WriteText(CertificatesFolder() + "/Taken.key", "mine");
    QStringList Refusals;
    bool AcceptedAtLast = false;
    Services.OnModal = [&](QDialog& ADialog) {
        // Fills the fields, then tries accept. A refused accept leaves result() not Accepted, and
        // the latest shown message is collected. An accepted entry records nothing.
        const auto Refused = [&](const QString& AName, const QString& APassword,
                                 const QString& ARepeat) {
            FillNewIdentityDialog(ADialog, AName, "EC P-256", APassword, ARepeat);
            ADialog.accept();
            if (ADialog.result() == QDialog::Accepted)
                return;
            Refusals << Services.Messages.back().Text;
        };
        // A name of blanks only counts as no name.
        Refused(" ", "pw", "pw");
        // The slash makes the name unusable as a file name.
        Refused("../Eve", "pw", "pw");
        Refused("Eve", "", "");
        Refused("Eve", "pw", "wp");
        // Refused because Taken.key already exists, although no Taken.crt does.
        Refused("Taken", "pw", "pw");
        // The only valid entry. After it result() is Accepted, which AcceptedAtLast reads.
        Refused("Eve", "pw", "pw");
        AcceptedAtLast = ADialog.result() == QDialog::Accepted;
    };
    Window().findChild<QAction*>(QStringLiteral("actNewIdentity"))->trigger();
    QCOMPARE(
        Refusals,
        QStringList({"Enter a name for the identity.",
                     "The name cannot be used as a file name: leave out / \" < > | and a "
                     "leading dot.",
                     "Enter a password for the private key.", "The two passwords differ.",
                     "The Certificates folder already holds Taken.key; choose another name."}));
    QVERIFY(AcceptedAtLast);
    // The accepted name produced its certificate in the Certificates folder.
    QVERIFY(QFileInfo::exists(CertificatesFolder() + "/Eve.crt"));
    QCOMPARE(ReadText(CertificatesFolder() + "/Taken.key"), std::string("mine"));
    // No export was wanted.
    QCOMPARE(Services.SaveDialogs.size(), std::size_t(0));
}

// Input, metadata and output dialogs share one remembered folder, taken from the last chosen file.
// Key dialogs keep their own, and the memory survives into a new window.
void TDropsAndIdentitiesTest::DialogsStartWhereTheyWereUsedLast() {
    TScriptedUIServices& Services = FHarness->Services;
    const QString Elsewhere = PathOf("elsewhere");
    QDir().mkpath(Elsewhere);
    const QString Chosen = WriteText(Elsewhere + "/a.txt", "a");

    // The very first use starts in the window's own folder.
    Services.FileAnswers = {Chosen};
    Window().btnSelectInput->click();
    QCOMPARE(Services.OpenDialogs.back().InitialDir, DataFolder());
    // Three cancelled dialogs: metadata, output and key. Each still records the folder it opened
    // in.
    Services.FileAnswers = {std::nullopt, std::nullopt, std::nullopt};
    Window().btnSelectMetadata->click();
    QCOMPARE(Services.OpenDialogs.back().InitialDir, Elsewhere);
    Window().btnSelectOutput->click();
    QCOMPARE(Services.SaveDialogs.back().InitialDir, Elsewhere);
    // Keys and certificates have their own memory.
    Window().btnSelectDecryptCert->click();
    // The key dialog ignores Elsewhere and opens in the Certificates folder.
    QCOMPARE(Services.OpenDialogs.back().InitialDir, CertificatesFolder());

    // Remembered for the next start too; a folder that is gone is forgotten.
    {
        // A second window with its own scripted services reads the remembered folder. Once that
        // folder is deleted, it falls back to DataFolder.
        TScriptedUIServices NextServices;
        TFormVarnelGenerator Next(NextServices);
        Next.btnSelectInput->click();
        QCOMPARE(NextServices.OpenDialogs.back().InitialDir, Elsewhere);
        QDir(Elsewhere).removeRecursively();
        Next.btnSelectInput->click();
        QCOMPARE(NextServices.OpenDialogs.back().InitialDir, DataFolder());
    }
}

#include "DropsAndIdentitiesTest.moc"
