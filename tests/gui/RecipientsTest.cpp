// Recipient certificates and the sender identity: the start-up scan of
// "Certificates", the filter with check marks kept by kid, "Add Recipient..."
// and "Load Identity..." with the key password prompt.
#include "GuiTestMain.h"
#include "TWindowHarness.h"
#include "WiringSupport.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <memory>

namespace {
// Takes the list by value and sorts that copy, so callers can compare contents without depending
// on the order in which the window or the log produced them.
QStringList Sorted(QStringList AList) {
    AList.sort();
    return AList;
}

// Keeps the lines that begin with APrefix, in their original order; an empty input or no match
// gives an empty list.
QStringList Starting(const QStringList& ALines, const QString& APrefix) {
    QStringList Found;
    for (const QString& Line : ALines)
        if (Line.startsWith(APrefix))
            Found << Line;
    return Found;
}
} // namespace

// Each test builds its own window and program folder through FHarness. Row-driven tests call
// StartWithAliceAndBob once per row, and cleanup drops the harness after every test function or
// row, so no check mark, filter text or log line carries over.
class TRecipientsTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { FHarness.reset(); }

    void StartUpScanListsEachCertificateOnce();
    void FilterMatchesLabelEmailNameIssuerAndKid_data();
    void FilterMatchesLabelEmailNameIssuerAndKid();
    void CheckMarksSurviveFiltering();
    void AddRecipientChecksNewAndKnownCertificates();
    void AddRecipientFailures_data();
    void AddRecipientFailures();
    void SenderIdentityLoading_data();
    void SenderIdentityLoading();
    void FailedSenderLoadDropsThePreviousSender();
    void CancelledSenderDialogKeepsTheSender();

private:
    // Empty until a test creates the harness; reset by cleanup so the next test starts from a
    // fresh folder.
    std::unique_ptr<TWindowHarness> FHarness;
    // Alice and Bob, written as certificates into "Certificates".
    TTestIdentity FAlice = NewIdentity("Alice Example", 0, {.Email = "alice@example.org"});
    // The capitals in this address are what the "small letters find capitals" filter row relies
    // on. The other tests pass numbers above this one to NewIdentity, so their identities are not
    // Alice's or Bob's.
    TTestIdentity FBob = NewIdentity("bob builder", 1, {.Email = "bob@Example.COM"});

    // Writes both certificates before the window is built, so the start-up scan lists them. The
    // two extensions, .crt and .cer, are both read.
    void StartWithAliceAndBob() {
        FHarness = std::make_unique<TWindowHarness>([this](const QString& AFolder) {
            QDir().mkpath(AFolder + "/Certificates");
            WriteCertificate(FAlice, AFolder + "/Certificates/alice.crt");
            WriteCertificate(FBob, AFolder + "/Certificates/bob.cer");
        });
    }
    QString CertificatesFolder() const { return FHarness->PathOf("Certificates"); }
    QListWidget* List() const { return FHarness->Window().lstCertificates; }
};

// Duplicates are listed once; keys, foreign files, other extensions and
// subfolders are passed over without a word.
void TRecipientsTest::StartUpScanListsEachCertificateOnce() {
    // Mixes the two listed certificates with files the scan must skip: a second copy of Alice
    // (written by WriteIdentity), a key with no certificate, an unreadable .crt, a certificate
    // under a .txt name, and one in a subfolder.
    FHarness = std::make_unique<TWindowHarness>([this](const QString& AFolder) {
        const QString Certificates = AFolder + "/Certificates";
        QDir().mkpath(Certificates + "/nested");
        WriteIdentity(FAlice, Certificates, "alice"); // alice.crt and alice.pem
        WriteCertificate(FBob, Certificates + "/bob.cer");
        WriteText(Certificates + "/carol-key.pem", KeyToPem(TestKey(TTestKeyKind::P256, 3).get()));
        WriteText(Certificates + "/broken.crt", "not a certificate");
        WriteCertificate(NewIdentity("Text", 4), Certificates + "/text.txt");
        WriteCertificate(NewIdentity("Nested", 5), Certificates + "/nested/nested.crt");
    });

    // Only Alice and Bob appear, and Alice's duplicate file does not add a second item.
    QCOMPARE(Sorted(ItemTexts(List())), Sorted({LabelOf(FAlice), LabelOf(FBob)}));
    // The scan lists certificates without checking any of them.
    QVERIFY(CheckedTexts(List()).isEmpty());
    const QStringList Log = LogTexts(*FHarness);
    QCOMPARE(
        Sorted(Starting(Log, "Found certificate: ")),
        Sorted({"Found certificate: " + LabelOf(FAlice), "Found certificate: " + LabelOf(FBob)}));
    // Three lines means two "Found certificate" lines plus the start-up line: the skipped files
    // logged nothing.
    QCOMPARE(Log.size(), 3);
    // The scan's lines come before the initialisation message.
    QCOMPARE(Log.constLast(), QStringLiteral("Varnel UI initialized."));
}

void TRecipientsTest::FilterMatchesLabelEmailNameIssuerAndKid_data() {
    // The kid is known only after the identity is made at run time, so the row carries a
    // placeholder that the test replaces.
    QTest::addColumn<QString>("Filter"); // "{bob.kid}" stands for Bob's kid in small letters
    QTest::addColumn<QStringList>("Shown");

    const QStringList Both{"alice", "bob"};
    QTest::newRow("empty") << "" << Both;
    QTest::newRow("blanks only") << "   " << Both;
    QTest::newRow("capitals find small letters") << "BOB BUILDER" << QStringList{"bob"};
    QTest::newRow("small letters find capitals") << "example.com" << QStringList{"bob"};
    QTest::newRow("outer blanks trimmed") << "  alice  " << QStringList{"alice"};
    // The double blank does not match "bob builder" with its single blank, so the trimmed filter
    // is matched as one piece of text and is not split into words.
    QTest::newRow("no splitting at blanks") << "bob  builder" << QStringList{};
    // Matches both email domains regardless of case.
    QTest::newRow("common part") << "example" << Both;
    QTest::newRow("kid in small letters") << "{bob.kid}" << QStringList{"bob"};
}

void TRecipientsTest::FilterMatchesLabelEmailNameIssuerAndKid() {
    QFETCH(QString, Filter);
    QFETCH(QStringList, Shown);
    StartWithAliceAndBob();
    Filter.replace("{bob.kid}", KidOf(FBob).toLower());

    // The list is read straight after setText, so the filter has to be applied as the text
    // changes, with no separate step to trigger it.
    FHarness->Window().edtRecipientFilter->setText(Filter);

    QStringList Expected;
    for (const QString& Name : Shown)
        Expected << LabelOf(Name == "alice" ? FAlice : FBob);
    QCOMPARE(Sorted(ItemTexts(List())), Sorted(Expected));
}

void TRecipientsTest::CheckMarksSurviveFiltering() {
    StartWithAliceAndBob();
    auto& W = FHarness->Window();
    // Alice is checked while she is visible and is hidden by the filter next.
    W.lstCertificates->findItems(LabelOf(FAlice), Qt::MatchExactly)
        .constFirst()
        ->setCheckState(Qt::Checked);

    // Typed key by key, so the list is filtered again after every character.
    QTest::keyClicks(W.edtRecipientFilter, "bob");
    QCOMPARE(ItemTexts(List()), QStringList{LabelOf(FBob)});
    // Alice's item is filtered out, so no visible item is checked.
    QVERIFY(CheckedTexts(List()).isEmpty());
    W.edtRecipientFilter->clear();

    // Clearing the filter brings Alice back still checked, so the mark was kept while her item was
    // hidden.
    QCOMPARE(CheckedTexts(List()), QStringList{LabelOf(FAlice)});
    QCOMPARE(ItemTexts(List()).size(), 2);
    // Unchecking is remembered the same way.
    W.lstCertificates->findItems(LabelOf(FAlice), Qt::MatchExactly)
        .constFirst()
        ->setCheckState(Qt::Unchecked);
    // Filtering and clearing again rebuilds the list, which shows that the unchecked state was
    // stored as well.
    W.edtRecipientFilter->setText("alice");
    W.edtRecipientFilter->clear();
    QVERIFY(CheckedTexts(List()).isEmpty());
}

void TRecipientsTest::AddRecipientChecksNewAndKnownCertificates() {
    StartWithAliceAndBob();
    auto& W = FHarness->Window();
    const TTestIdentity Carol = NewIdentity("Carol", 2);
    const QString CarolFile = WriteCertificate(Carol, FHarness->PathOf("carol.pem"));
    // Emptied so the assertions below see only what the add dialogs log.
    W.memLog->clear();

    // Already listed, unchecked: it becomes checked, silently, without a second item.
    FHarness->Services.FileAnswers = {CertificatesFolder() + "/bob.cer"};
    // Bob's certificate is already listed from the start-up scan.
    W.btnAddCert->click();
    QCOMPARE(CheckedTexts(List()), QStringList{LabelOf(FBob)});
    QCOMPARE(ItemTexts(List()).size(), 2);
    // Checking a certificate that is already known logs nothing.
    QVERIFY(LogTexts(*FHarness).isEmpty());

    FHarness->Services.FileAnswers = {CarolFile};
    W.btnAddCert->click();
    // The new certificate is appended at the end of the list, and Bob stays checked.
    QCOMPARE(ItemTexts(List()).constLast(), LabelOf(Carol));
    QCOMPARE(Sorted(CheckedTexts(List())), Sorted({LabelOf(FBob), LabelOf(Carol)}));
    QCOMPARE(LogTexts(*FHarness), QStringList{"Selected recipient certificate: " + LabelOf(Carol)});
    QVERIFY(FHarness->Services.Messages.empty());

    // The last recorded dialog is the one that chose Carol. The filter text is a description and a
    // pattern joined by "|", and canonicalPath lets the folder be compared whatever form the path
    // was given in.
    const TFileDialogState& Dialog = FHarness->Services.OpenDialogs.back();
    QCOMPARE(Dialog.Filter,
             QStringLiteral("X.509 Public Certificates (*.pem;*.crt;*.cer)|*.pem;*.crt;*.cer"));
    QCOMPARE(QDir(Dialog.InitialDir).canonicalPath(), QDir(CertificatesFolder()).canonicalPath());

    // A cancelled dialog changes nothing.
    W.btnAddCert->click();
    // FileAnswers is used up by now, so this click is the cancelled dialog: still three items and
    // one log line.
    QCOMPARE(ItemTexts(List()).size(), 3);
    QCOMPARE(LogTexts(*FHarness).size(), 1);
}

void TRecipientsTest::AddRecipientFailures_data() {
    QTest::addColumn<bool>("IsCA");
    // A positive value places the certificate's validity from 48 hours ago up to that many hours
    // ago. For 2, that is -48 h to -2 h, which has already ended.
    QTest::addColumn<int>("ExpiredHoursAgo"); // 0: currently valid
    QTest::addColumn<QString>("Expected");

    QTest::newRow("CA certificate")
        << true << 0
        << "recipient certificate: CA certificates cannot be used as sender or recipient "
           "identities.";
    QTest::newRow("expired") << false << 2
                             << "recipient certificate: certificate is not currently valid.";
}

void TRecipientsTest::AddRecipientFailures() {
    QFETCH(bool, IsCA);
    QFETCH(int, ExpiredHoursAgo);
    QFETCH(QString, Expected);
    StartWithAliceAndBob();
    TTestCertOptions Options{.IsCA = IsCA};
    if (ExpiredHoursAgo > 0) {
        // The start lies before the end, so the only thing wrong with the certificate is that it
        // has expired.
        Options.ValidFrom = -std::chrono::hours(48);
        Options.ValidUntil = -std::chrono::hours(ExpiredHoursAgo);
    }
    const QString File =
        WriteCertificate(NewIdentity("Refused", 2, Options), FHarness->PathOf("refused.pem"));
    FHarness->Window().memLog->clear();

    FHarness->Services.FileAnswers = {File};
    FHarness->Window().btnAddCert->click();

    // The failure is both logged and shown as an error message, with the same text.
    const QString Line = "Certificate load failed: " + Expected;
    QCOMPARE(LogTexts(*FHarness), QStringList{Line});
    const std::vector<TShownMessage> Shown{{"error", Line}};
    QCOMPARE(FHarness->Services.Messages, Shown);
    // A refused certificate adds no item.
    QCOMPARE(ItemTexts(List()).size(), 2);
}

void TRecipientsTest::SenderIdentityLoading_data() {
    QTest::addColumn<QString>("KeyPassword"); // empty: not encrypted; "<none>": no key at all
    QTest::addColumn<QString>("Typed");
    QTest::addColumn<QString>("PromptAnswer"); // "<cancel>" cancels; empty: no prompt expected
    QTest::addColumn<QString>("Expected");     // log line after the stamp
    QTest::addColumn<QString>("PasswordAfter");

    // The sender's kid is known only at run time, so it is filled in by the test.
    const QString Loaded = QStringLiteral("Loaded sender identity: Sam [kid: {kid}]");
    QTest::newRow("plain key") << ""
                               << ""
                               << "" << Loaded << "";
    QTest::newRow("typed password opens the key") << "right"
                                                  << "right"
                                                  << "" << Loaded << "right";
    // A wrong typed password leads to the prompt, and the prompt's answer ends up in the password
    // field.
    QTest::newRow("prompt supplies the password") << "right"
                                                  << "wrong"
                                                  << "right" << Loaded << "right";
    // After the cancel, the field keeps what was typed and the log repeats the last loader error.
    QTest::newRow("prompt cancelled")
        << "right"
        << "wrong"
        << "<cancel>"
        << "Sender load failed: Sender identity load cancelled. Last error: {wrong}"
        << "wrong";
    QTest::newRow("prompt answered wrongly again")
        << "right"
        << "wrong"
        << "still wrong"
        << "Sender load failed: Sender identity load failed after password prompt: {still wrong}"
        << "wrong";
    QTest::newRow("certificate without key")
        << "<none>"
        << ""
        << ""
        << "Sender load failed: The selected sender identity does not contain a private key."
        << "";
}

void TRecipientsTest::SenderIdentityLoading() {
    QFETCH(QString, KeyPassword);
    QFETCH(QString, Typed);
    QFETCH(QString, PromptAnswer);
    QFETCH(QString, Expected);
    QFETCH(QString, PasswordAfter);
    StartWithAliceAndBob();
    auto& W = FHarness->Window();
    const TTestIdentity Sam = NewIdentity("Sam", 2);
    const QString File =
        KeyPassword == "<none>"
            ? WriteCertificate(Sam, FHarness->PathOf("sam.pem"))
            : WriteKeyAndCertificate(
                  Sam, FHarness->Folder(), "sam",
                  KeyPassword.isEmpty() ? std::nullopt : std::optional(KeyPassword.toStdString()));
    // The loader's error text depends on the file and the password tried, so it is worked out here
    // rather than written into the rows.
    Expected.replace("{kid}", KidOf(Sam))
        .replace("{wrong}", LoaderFailure(File, "wrong"))
        .replace("{still wrong}", LoaderFailure(File, "still wrong"));
    W.edtSenderKeyPassword->setText(Typed);
    W.memLog->clear();
    // Nothing is queued for "<cancel>", so the prompt gets no answer; rows with no prompt queue
    // nothing either.
    if (PromptAnswer != "<cancel>" && !PromptAnswer.isEmpty())
        FHarness->Services.PasswordAnswers = {PromptAnswer};

    FHarness->Services.FileAnswers = {File};
    W.btnSelectSenderCert->click();

    QCOMPARE(LogTexts(*FHarness), QStringList{Expected});
    const bool Failed = Expected.startsWith("Sender load failed: ");
    const std::vector<TShownMessage> Shown =
        Failed ? std::vector<TShownMessage>{{"error", Expected}} : std::vector<TShownMessage>{};
    QCOMPARE(FHarness->Services.Messages, Shown);
    // A prompt is recorded as its title, the file, and the text it was opened with, which is the
    // typed password.
    const std::vector<QString> Prompts =
        PromptAnswer.isEmpty() ? std::vector<QString>{}
                               : std::vector<QString>{"Private Key Password|" + File + "|" + Typed};
    QCOMPARE(FHarness->Services.PasswordPrompts, Prompts);
    // A failed load clears the sender path.
    QCOMPARE(W.edtSenderCertPath->text(), Failed ? QString() : File);
    QCOMPARE(W.edtSenderKeyPassword->text(), PasswordAfter);
    const TFileDialogState& Dialog = FHarness->Services.OpenDialogs.back();
    QCOMPARE(Dialog.Filter,
             QStringLiteral("Sender Identity (*.key;*.pem;*.p12;*.pfx)|*.key;*.pem;*.p12;*.pfx"));
    // The sender is no recipient of the list.
    QCOMPARE(ItemTexts(List()).size(), 2);
}

// The sender is how certificate access works without a checked recipient;
// a failed attempt takes the earlier sender away.
void TRecipientsTest::FailedSenderLoadDropsThePreviousSender() {
    // Good is a key without a password. Locked needs "pw", and since no password is typed and no
    // prompt answer is queued, the second selection fails.
    StartWithAliceAndBob();
    auto& W = FHarness->Window();
    const QString Good = WriteIdentity(NewIdentity("Sam", 2), FHarness->Folder(), "sam");
    const QString Locked =
        WriteKeyAndCertificate(NewIdentity("Tom", 3), FHarness->Folder(), "tom", "pw");
    FHarness->Services.FileAnswers = {Good, Locked};
    W.btnSelectSenderCert->click();
    QCOMPARE(W.edtSenderCertPath->text(), Good);
    W.btnSelectSenderCert->click(); // the prompt is cancelled
    W.edtInputFile->setText(WriteText(FHarness->PathOf("plain.txt"), "text"));
    W.edtOutputFile->setText(FHarness->PathOf("plain.tdf"));
    // Emptied so the only line left is the one produced by Generate.
    W.memLog->clear();

    W.btnGenerate->click();

    // With no recipient checked and the sender dropped, Generate refuses and logs nothing else.
    QCOMPARE(LogTexts(*FHarness), QStringList{"Check at least one recipient certificate or load a "
                                              "sender identity for certificate access."});
}

void TRecipientsTest::CancelledSenderDialogKeepsTheSender() {
    StartWithAliceAndBob();
    auto& W = FHarness->Window();
    const QString Good = WriteIdentity(NewIdentity("Sam", 2), FHarness->Folder(), "sam");
    // The second answer is std::nullopt, so the second click is a cancelled file dialog.
    FHarness->Services.FileAnswers = {Good, std::nullopt};
    W.btnSelectSenderCert->click();
    W.btnSelectSenderCert->click();
    QCOMPARE(W.edtSenderCertPath->text(), Good);
    W.edtInputFile->setText(WriteText(FHarness->PathOf("plain.txt"), "text"));
    W.edtOutputFile->setText(FHarness->PathOf("plain.tdf"));
    W.memLog->clear();

    W.btnGenerate->click();

    // The package is created with the sender from the first click, so the cancel left that sender
    // loaded.
    QCOMPARE(LogTexts(*FHarness).constLast(),
             "Varnel package created: " + FHarness->PathOf("plain.tdf"));
}

VARNEL_GUI_TEST(TRecipientsTest);
#include "RecipientsTest.moc"
