// The Encrypt tab driven through its controls: the input checks in their
// order, what reaches the container, and which certificates receive access.
#include "GuiTestMain.h"
#include "TWindowHarness.h"
#include "WiringSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {
// Clicks only when the state differs, so the button's signals fire as for a user. A button already
// in the wanted state is left alone.
void ClickTo(QAbstractButton* AButton, bool AChecked) {
    if (AButton->isChecked() != AChecked)
        AButton->click();
}

// Needs exactly one item whose text matches exactly. On failure QVERIFY2 records the text and
// returns from this helper.
void CheckItem(QListWidget* AList, const QString& AText) {
    const auto Found = AList->findItems(AText, Qt::MatchExactly);
    QVERIFY2(Found.size() == 1, qPrintable(AText));
    Found.constFirst()->setCheckState(Qt::Checked); // what a click on its box does
}

// The identities of the certificate access cases: Alice and Bob are plain
// recipients in "Certificates"; Sam is also the sender identity.
struct TPeople {
    TTestIdentity Alice = NewIdentity("Alice", 0);
    TTestIdentity Bob = NewIdentity("Bob", 1);
    TTestIdentity Sam = NewIdentity("Sam", 2);

    // Any name other than "Alice" or "Bob" yields Sam.
    const TTestIdentity& ByName(const QString& AName) const {
        return AName == "Alice" ? Alice : AName == "Bob" ? Bob : Sam;
    }
};
} // namespace

// There is no init slot: each test builds its own harness, because one case has to prepare the
// Certificates folder before the window is made. cleanup drops it after each case and row.
class TEncryptTabTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { FHarness.reset(); }

    void InputChecksRunInOrder_data();
    void InputChecksRunInOrder();
    void PasswordContainerFromWindowOpensOnDecryptTab();
    void CoreFailureIsOneLogLine();
    void CertificateAccessGoesToGatheredRecipients_data();
    void CertificateAccessGoesToGatheredRecipients();

private:
    std::unique_ptr<TWindowHarness> FHarness;

    TFormVarnelGenerator& Window() { return FHarness->Window(); }
    QString MakePlaintext(const QString& AName, const std::string& AText) {
        return WriteText(FHarness->PathOf(AName), AText);
    }
};

// The rows follow the order of the window's checks. Several rows also break later checks, so they
// prove which message wins. "missing metadata" has password access with no password, yet reports
// the metadata. "empty password" has no recipient, yet reports the password.
void TEncryptTabTest::InputChecksRunInOrder_data() {
    QTest::addColumn<QString>("Source"); // "file", "folder" or empty
    QTest::addColumn<QString>("Target");
    QTest::addColumn<QString>("Metadata"); // "missing" names no file
    QTest::addColumn<bool>("CertMode");
    QTest::addColumn<bool>("PassMode");
    QTest::addColumn<QString>("Expected");

    const QString Out = QStringLiteral("out.tdf");
    QTest::newRow("no source") << "" << Out << "" << true << false
                               << "Select an existing source file first.";
    QTest::newRow("source is a folder")
        << "folder" << Out << "" << true << false << "Select an existing source file first.";
    QTest::newRow("blank target") << "file"
                                  << " \t "
                                  << "" << true << false << "Select a target Varnel file first.";
    QTest::newRow("missing metadata")
        << "file" << Out << "missing" << true << true
        << "Select an existing metadata file or clear the metadata field.";
    QTest::newRow("empty password before access checks")
        << "file" << Out << "" << true << true << "Enter a passphrase for password-based wrapping.";
    QTest::newRow("no access method") << "file" << Out << "" << false << false
                                      << "Choose certificate access, password access, or both.";
    QTest::newRow("no recipient and no sender")
        << "file" << Out << "" << true << false
        << "Check at least one recipient certificate or load a sender identity for "
           "certificate access.";
}

void TEncryptTabTest::InputChecksRunInOrder() {
    QFETCH(QString, Source);
    QFETCH(QString, Target);
    QFETCH(QString, Metadata);
    QFETCH(bool, CertMode);
    QFETCH(bool, PassMode);
    QFETCH(QString, Expected);
    FHarness = std::make_unique<TWindowHarness>();
    auto& W = Window();
    if (Source == "file")
        W.edtInputFile->setText(MakePlaintext("plain.txt", "text"));
    else if (Source == "folder")
        W.edtInputFile->setText(FHarness->Folder());
    // A blank target is kept verbatim so its spaces and tab reach the field. Any other name is
    // placed in the harness folder.
    const QString TargetPath = Target.trimmed().isEmpty() ? Target : FHarness->PathOf(Target);
    W.edtOutputFile->setText(TargetPath);
    if (Metadata == "missing")
        W.edtMetadataFile->setText(FHarness->PathOf("missing.meta"));
    ClickTo(W.rbModeCert, CertMode);
    ClickTo(W.rbModePass, PassMode);
    // Cleared so the comparison sees only what the Generate click logs.
    W.memLog->clear();

    W.btnGenerate->click();

    // A refused input gives exactly one log line, and the same text as a single warning message.
    QCOMPARE(LogTexts(*FHarness), QStringList{Expected});
    const std::vector<TShownMessage> Shown{{"warning", Expected}};
    QCOMPARE(FHarness->Services.Messages, Shown);
    QCOMPARE(W.edtOutputFile->text(), TargetPath);
    // Nothing was written. A blank target has no path to check.
    QVERIFY(Target.trimmed().isEmpty() || !QFileInfo::exists(TargetPath));
}

// A password container made through the window carries the label as typed,
// and the Decrypt tab recognises and opens it.
void TEncryptTabTest::PasswordContainerFromWindowOpensOnDecryptTab() {
    FHarness = std::make_unique<TWindowHarness>();
    auto& W = Window();
    const QString Plain = MakePlaintext("report.txt", "quarterly figures\n");
    FHarness->Services.FileAnswers = {Plain};
    // Choosing the source through the dialog also fills the target, with ".tdf" appended.
    W.btnSelectInput->click();
    const QString Container = Plain + ".tdf";
    QCOMPARE(W.edtOutputFile->text(), Container);
    ClickTo(W.rbModeCert, false);
    ClickTo(W.rbModePass, true);
    // Typed with spaces inside and at both ends. The same text is typed again on the Decrypt tab.
    QTest::keyClicks(W.edtPasswordValue, " pass word ");
    W.cbClassification->setEditText("SECRET");
    W.cbOriginator->setEditText("NATO");
    W.edtReleasability->setText("GBR, USA");
    // Added to TECHNICAL, which is checked at start, so the manifest lists both in list order.
    CheckItem(W.lstDataCategories, "DESIGN");
    W.edtMetadataFile->setText("   "); // blanks only: no metadata
    W.memLog->clear();

    W.btnGenerate->click();

    QCOMPARE(LogTexts(*FHarness), QStringList({"Encrypting and packaging container...",
                                               "Varnel package created: " + Container}));
    QVERIFY(FHarness->Services.Messages.empty());
    const TVarnelManifest Manifest = ManifestOf(Container);
    // "GBR, USA" is split at the comma into two values with no blanks, and SECRET is stored as
    // "S".
    QCOMPARE(Manifest.oLABEL.org, std::string("NATO"));
    QCOMPARE(Manifest.oLABEL.rel, std::vector<std::string>({"GBR", "USA"}));
    QCOMPARE(Manifest.oLABEL.cat, std::vector<std::string>({"TECHNICAL", "DESIGN"}));
    QCOMPARE(Manifest.oLABEL.class_, std::string("S"));
    QCOMPARE(Manifest.payload.source.mimeType, std::string("text/plain"));
    QVERIFY(!Manifest.metadata.has_value());
    // Password access only gives one "pass" entry. With no sender identity the root signature is
    // HS256.
    QCOMPARE(Manifest.encryptionInformation.keyAccess.size(), std::size_t(1));
    QCOMPARE(Manifest.encryptionInformation.keyAccess[0].accessMode, std::string("pass"));
    QCOMPARE(Manifest.rootSignature.alg, std::string("HS256"));

    W.memLog->clear();
    FHarness->Services.FileAnswers = {Container};
    // Selecting the container logs its inspection and derives the output by dropping ".tdf" and
    // appending ".decrypted".
    W.btnSelectDecryptInput->click();
    QCOMPARE(W.edtDecryptOutput->text(), Plain + ".decrypted");
    QCOMPARE(LogTexts(*FHarness),
             QStringList({"Container object: " + QString::fromStdString(Manifest.objectId),
                          "Payload: report.txt (text/plain)",
                          "Security label: S (SECRET) | releasability: GBR, USA | categories: "
                          "TECHNICAL, DESIGN | originator: NATO",
                          "Signer: none (HMAC only; anyone who can open this container could "
                          "have set its label)",
                          "Password access detected; enter the passphrase to decrypt."}));
    // Detecting password access selects it and enables only the password controls.
    QVERIFY(W.rbUnwrapPass->isChecked());
    QVERIFY(W.edtDecryptPassValue->isEnabled());
    QVERIFY(!W.edtDecryptCertPath->isEnabled());
    QTest::keyClicks(W.edtDecryptPassValue, " pass word ");
    W.memLog->clear();

    W.btnDecryptExecute->click();

    QCOMPARE(LogTexts(*FHarness),
             QStringList({"Decrypting with passphrase...",
                          "Signer: none (HMAC only; anyone who can open this container could "
                          "have set its label)",
                          "Plaintext restored: " + Plain + ".decrypted"}));
    QCOMPARE(ReadText(Plain + ".decrypted"), std::string("quarterly figures\n"));
}

// Here the window's own checks pass and the failure comes from encryption itself. It shows as one
// "Encryption failed:" line after the progress line. There is no message box and no file, and the
// typed classification stays.
void TEncryptTabTest::CoreFailureIsOneLogLine() {
    FHarness = std::make_unique<TWindowHarness>();
    auto& W = Window();
    W.edtInputFile->setText(MakePlaintext("plain.txt", "text"));
    W.edtOutputFile->setText(FHarness->PathOf("plain.tdf"));
    ClickTo(W.rbModeCert, false);
    ClickTo(W.rbModePass, true);
    W.edtPasswordValue->setText("secret");
    W.cbClassification->setEditText("BOGUS");
    W.memLog->clear();

    W.btnGenerate->click();

    QCOMPARE(LogTexts(*FHarness),
             QStringList({"Encrypting and packaging container...",
                          "Encryption failed: Unsupported oLABEL classification \"BOGUS\"."}));
    QVERIFY(FHarness->Services.Messages.empty());
    QVERIFY(!QFileInfo::exists(FHarness->PathOf("plain.tdf")));
    QCOMPARE(W.cbClassification->currentText(), QStringLiteral("BOGUS"));
}

// ExpectedCertEntries holds names, turned into kids in the test. ExpectedPassEntry also decides
// whether password access is switched on.
void TEncryptTabTest::CertificateAccessGoesToGatheredRecipients_data() {
    QTest::addColumn<bool>("SenderLoaded"); // Sam as the sender identity
    QTest::addColumn<QStringList>("Checked");
    QTest::addColumn<QString>("Filter");
    QTest::addColumn<bool>("CertMode");
    QTest::addColumn<QStringList>("ExpectedCertEntries"); // kids in entry order, by name
    QTest::addColumn<bool>("ExpectedPassEntry");
    QTest::addColumn<QString>("ExpectedSignature");

    QTest::newRow("checked recipients") << false << QStringList{"Bob", "Alice"} << "" << true
                                        << QStringList{"Alice", "Bob"} << false << "HS256";
    QTest::newRow("sender alone receives access")
        << true << QStringList{} << "" << true << QStringList{"Sam"} << false << "ES256";
    QTest::newRow("sender checked as recipient too, first and once")
        << true << QStringList{"Bob", "Sam"} << "" << true << QStringList{"Sam", "Bob"} << false
        << "ES256";
    QTest::newRow("checked then filtered away still receives access")
        << false << QStringList{"Bob"} << "alice" << true << QStringList{"Bob"} << true << "HS256";
    QTest::newRow("password only: no certificate entries, sender still signs")
        << true << QStringList{"Alice"} << "" << false << QStringList{} << true << "ES256";
}

void TEncryptTabTest::CertificateAccessGoesToGatheredRecipients() {
    QFETCH(bool, SenderLoaded);
    QFETCH(QStringList, Checked);
    QFETCH(QString, Filter);
    QFETCH(bool, CertMode);
    QFETCH(QStringList, ExpectedCertEntries);
    QFETCH(bool, ExpectedPassEntry);
    QFETCH(QString, ExpectedSignature);
    // The harness callback fills "Certificates" in the harness folder; the checks below rely on
    // the window listing those certificates.
    const TPeople People;
    QString SamKey;
    FHarness = std::make_unique<TWindowHarness>([&](const QString& AFolder) {
        const QString Certificates = AFolder + "/Certificates";
        QDir().mkpath(Certificates);
        WriteCertificate(People.Alice, Certificates + "/alice.crt");
        WriteCertificate(People.Bob, Certificates + "/bob.crt");
        // Returns the path of Sam's key, which the file dialog later hands to "Load Identity...".
        SamKey = WriteIdentity(People.Sam, Certificates, "sam");
    });
    auto& W = Window();
    for (const QString& Name : Checked)
        CheckItem(W.lstCertificates, LabelOf(People.ByName(Name)));
    if (SenderLoaded) {
        FHarness->Services.FileAnswers = {SamKey};
        W.btnSelectSenderCert->click();
        QCOMPARE(W.edtSenderCertPath->text(), SamKey);
    }
    // The filter is set after checking, so a checked item that the filter hides still counts, as
    // the "alice" row shows with Bob.
    W.edtRecipientFilter->setText(Filter);
    W.edtInputFile->setText(MakePlaintext("plain.txt", "text"));
    W.edtOutputFile->setText(FHarness->PathOf("plain.tdf"));
    ClickTo(W.rbModeCert, CertMode);
    ClickTo(W.rbModePass, ExpectedPassEntry);
    // Always typed, but only used when password access is on.
    W.edtPasswordValue->setText("secret");

    W.btnGenerate->click();

    QCOMPARE(LogTexts(*FHarness).constLast(),
             "Varnel package created: " + FHarness->PathOf("plain.tdf"));
    const TVarnelManifest Manifest = ManifestOf(FHarness->PathOf("plain.tdf"));
    QStringList CertKids;
    bool PassEntry = false;
    // Kids of "cert" entries are kept in entry order. Any other entry counts as the password
    // entry.
    for (const TRecipientKeyAccess& Entry : Manifest.encryptionInformation.keyAccess)
        if (Entry.accessMode == "cert")
            CertKids << QString::fromStdString(Entry.kid);
        else
            PassEntry = true;
    QStringList ExpectedKids;
    for (const QString& Name : ExpectedCertEntries)
        ExpectedKids << KidOf(People.ByName(Name));
    // The sender comes first; the others follow in the order the folder
    // listing gave them, which the file system decides.
    const qsizetype Ordered = SenderLoaded && CertMode ? 1 : 0;
    QCOMPARE(CertKids.mid(0, Ordered), ExpectedKids.mid(0, Ordered));
    std::sort(CertKids.begin() + Ordered, CertKids.end());
    std::sort(ExpectedKids.begin() + Ordered, ExpectedKids.end());
    QCOMPARE(CertKids, ExpectedKids);
    QCOMPARE(PassEntry, ExpectedPassEntry);
    QCOMPARE(QString::fromStdString(Manifest.rootSignature.alg), ExpectedSignature);
}

VARNEL_GUI_TEST(TEncryptTabTest);
#include "EncryptTabTest.moc"
