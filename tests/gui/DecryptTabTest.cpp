// The Decrypt tab driven through its controls: what the inspection of a
// chosen container preselects, how it fails, and the failures and successes
// of "Decrypt Varnel" with a password or a key.
#include "GuiTestMain.h"
#include "TWindowHarness.h"
#include "WiringSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <map>
#include <memory>

namespace {
// The final log line the inspection writes when it settles on password access; the table rows and
// several tests compare it verbatim, so any change to the window's wording must be copied here.
const QString PasswordDetected =
    QStringLiteral("Password access detected; enter the passphrase to decrypt.");
const QString CertificateDetected =
    QStringLiteral("Certificate access detected; select the matching private key.");
// The decision line written when the identity loaded as sender has a key access entry in the
// container, which takes precedence over keys found in the "Certificates" folder.
const QString SenderMatches =
    QStringLiteral("Loaded sender identity matches a container recipient; using it for decrypt.");
// Written to "report.txt" before each container is made; a successful decrypt must reproduce it
// byte for byte, trailing newline included.
const QString Plaintext = QStringLiteral("the protected text\n");
// The label MakeContainer writes, and the signer line of a container without one.
const QString ReportLabel = QStringLiteral(
    "Security label: O (OFFICIAL) | releasability: USA | categories: TECHNICAL | originator: BEL");
const QString HmacOnly = QStringLiteral(
    "Signer: none (HMAC only; anyone who can open this container could have set its label)");
} // namespace

// Each test function and each data row builds its own harness, and so its own window and program
// folder; nothing on screen carries over from one row to the next.
class TDecryptTabTest : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls this after every test function and after every data row, so the window and its
    // folder are destroyed before the next row builds a new harness.
    void cleanup() { FHarness.reset(); }

    void InspectionPreselects_data();
    void InspectionPreselects();
    void InspectionReadsOnlyTheManifest_data();
    void InspectionReadsOnlyTheManifest();
    void ProtectedKeyIsFoundWithoutPromptAndAskedForAtExecution_data();
    void ProtectedKeyIsFoundWithoutPromptAndAskedForAtExecution();
    void ClickingAListedKeyTakesIt();
    void ExecutionFailures_data();
    void ExecutionFailures();
    void UntrustedSignerIsAskedAbout_data();
    void UntrustedSignerIsAskedAbout();
    void ContainerTextsReachTheLogEscaped();

private:
    // The window under test with its program folder and its recorded UI services (dialog answers,
    // prompts, messages); null between rows.
    std::unique_ptr<TWindowHarness> FHarness;
    // Identities cached by name; cleanup does not clear this map, so "alice" keeps the same key
    // and kid for every row of the whole run.
    std::map<QString, TTestIdentity> FPeople;

    TFormVarnelGenerator& Window() { return FHarness->Window(); }
    // Creates an identity on first use and returns the cached one afterwards; only "alice", "bob"
    // and "carol" are accepted, since Slots.at throws std::out_of_range for any other name.
    const TTestIdentity& Person(const QString& AName) {
        static const std::map<QString, int> Slots{{"alice", 0}, {"bob", 1}, {"carol", 2}};
        auto Found = FPeople.find(AName);
        if (Found == FPeople.end())
            Found = FPeople.emplace(AName, NewIdentity(AName.toStdString(), Slots.at(AName))).first;
        return Found->second;
    }
    QString CertificatesFolder() const { return FHarness->PathOf("Certificates"); }

    // A container of "report.txt" for the named recipients, and for a
    // password when one is given.
    QString MakeReportContainer(const std::string& APassword, const QStringList& ARecipients) {
        // Pointers into FPeople remain valid while Person adds further entries, because std::map
        // never moves its existing nodes.
        std::vector<const TTestIdentity*> Recipients;
        for (const QString& Name : ARecipients)
            Recipients.push_back(&Person(Name));
        // The name is fixed, so every call in one row overwrites the same plaintext and container
        // files.
        const QString Container = FHarness->PathOf("report.txt.tdf");
        // An empty APassword leaves out the password entry, and an empty recipient list leaves out
        // certificate entries.
        MakeContainer(Container, WriteText(FHarness->PathOf("report.txt"), Plaintext.toStdString()),
                      APassword, Recipients);
        return Container;
    }
    // Clears the log first so LogTexts returns only this inspection's lines, then queues the
    // container as the file dialog's answer and clicks the select button, which starts the
    // inspection.
    void Choose(const QString& AContainer) {
        Window().memLog->clear();
        FHarness->Services.FileAnswers = {AContainer};
        Window().btnSelectDecryptInput->click();
    }
};

void TDecryptTabTest::InspectionPreselects_data() {
    QTest::addColumn<bool>("Password");
    QTest::addColumn<QStringList>("Recipients");
    QTest::addColumn<QStringList>("KeysInFolder"); // "<name>.pem" identity files in "Certificates"
    QTest::addColumn<QString>("Sender");   // loaded from its own folder, typed password "typed"
    QTest::addColumn<bool>("KeySelected"); // rbUnwrapCert rather than rbUnwrapPass
    QTest::addColumn<QString>("KeyPath");  // name of the preselected key, or empty
    QTest::addColumn<QStringList>("Listed");
    QTest::addColumn<QString>("Decision"); // "{kid}" and "{path}" of KeyPath's owner

    // Template for the decision line; the test body fills in {kid} and {path} from the KeyPath
    // column.
    const QString Local =
        QStringLiteral("Preselected local decryption identity for kid {kid}: {path}");
    // alice's key is present but the container has no recipients, so the key is neither listed nor
    // chosen, and password mode stays selected.
    QTest::newRow("password only") << true << QStringList{} << QStringList{"alice"} << "" << false
                                   << "" << QStringList{} << PasswordDetected;
    // bob's key does not match the only recipient: certificate mode is still chosen, but no path
    // is filled in and "typed.pem" stays.
    QTest::newRow("certificate without local key")
        << false << QStringList{"alice"} << QStringList{"bob"} << "" << true << "" << QStringList{}
        << CertificateDetected;
    // When both kinds of access exist and a matching key is in the folder, certificate access wins
    // over the password.
    QTest::newRow("both, key at hand") << true << QStringList{"alice"} << QStringList{"alice"} << ""
                                       << true << "alice" << QStringList{"alice"} << Local;
    // Both kinds of access, but the only key belongs to someone else, so the window falls back to
    // the password.
    QTest::newRow("both, no key at hand") << true << QStringList{"alice"} << QStringList{"bob"}
                                          << "" << false << "" << QStringList{} << PasswordDetected;
    // Both keys match; the list and the preselection follow the manifest's entry order (bob
    // first), not the folder's order.
    QTest::newRow("two recipients with keys: the first entry wins")
        << false << QStringList{"bob", "alice"} << QStringList{"alice", "bob"} << "" << true
        << "bob" << QStringList{"bob", "alice"} << Local;
    // alice.pem is also in "Certificates", yet only the loaded sender file is listed and chosen;
    // its path is sender.pem in the program folder.
    QTest::newRow("loaded sender is a recipient")
        << true << QStringList{"alice"} << QStringList{"alice"} << "alice" << true << "sender"
        << QStringList{"sender"} << SenderMatches;
    // With no usable entry, certificate mode is checked and the key list stays empty.
    QTest::newRow("nothing usable")
        << false << QStringList{} << QStringList{} << "" << true << "" << QStringList{}
        << "No supported key access entries were found in the manifest.";
}

void TDecryptTabTest::InspectionPreselects() {
    QFETCH(bool, Password);
    QFETCH(QStringList, Recipients);
    QFETCH(QStringList, KeysInFolder);
    QFETCH(QString, Sender);
    QFETCH(bool, KeySelected);
    QFETCH(QString, KeyPath);
    QFETCH(QStringList, Listed);
    QFETCH(QString, Decision);
    // The callback fills the program folder with the row's keys; it captures KeysInFolder and this
    // by reference, so it must not outlive this function.
    FHarness = std::make_unique<TWindowHarness>([&](const QString& AFolder) {
        QDir().mkpath(AFolder + "/Certificates");
        for (const QString& Name : KeysInFolder)
            WriteIdentity(Person(Name), AFolder + "/Certificates", Name.toStdString());
    });
    auto& W = Window();
    // "sender" stands for the loaded sender file in the program folder; any other name maps to
    // Certificates/<name>.pem, e.g. "bob" to ".../Certificates/bob.pem".
    const auto PathOf = [&](const QString& AName) {
        return AName == "sender" ? FHarness->PathOf("sender.pem")
                                 : CertificatesFolder() + "/" + AName + ".pem";
    };
    // A sender is loaded through the same file dialog mechanism before the container is chosen, so
    // that the inspection can see it.
    if (!Sender.isEmpty()) {
        WriteIdentity(Person(Sender), FHarness->Folder(), "sender");
        W.edtSenderKeyPassword->setText("typed"); // the key is not encrypted: any password loads it
        FHarness->Services.FileAnswers = {PathOf("sender")};
        W.btnSelectSenderCert->click();
        QCOMPARE(W.edtSenderCertPath->text(), PathOf("sender"));
    }
    // A path typed in earlier stays unless the decision replaces it.
    W.edtDecryptCertPath->setText("typed.pem");
    // The expected value after inspection depends on the outcome (see KeyPath below): kept when
    // nothing is preselected, cleared for a folder key, and the sender's password when the sender
    // is chosen.
    W.edtCertKeyPassword->setText("typed key password");
    // Without any entry the core makes no container: one made for a
    // password gets its entry turned into an unknown access mode.
    const bool NothingUsable = !Password && Recipients.isEmpty();
    // The nothing-usable row still needs an entry for the container to be made, so it gets "pw"
    // and that entry is rewritten below.
    const QString Container =
        MakeReportContainer(Password || NothingUsable ? "pw" : "", Recipients);
    // A plain text replacement inside the manifest; the entry's access mode becomes one that the
    // inspection does not support.
    if (NothingUsable)
        EditManifest(Container, "\"accessMode\":\"pass\"", "\"accessMode\":\"kas\"");
    Choose(Container);

    // For the sender row the kid is that of the identity loaded as sender (e.g. "alice"), not of a
    // folder key.
    const QString Owner = KeyPath == "sender" ? Sender : KeyPath;
    // Rows without a preselected key have no placeholders in their decision line, so the empty
    // replacements change nothing.
    Decision.replace("{kid}", Owner.isEmpty() ? QString() : KidOf(Person(Owner)))
        .replace("{path}", KeyPath.isEmpty() ? QString() : PathOf(KeyPath));
    // Expected order: object id, payload, label, signer, one availability line per recipient in
    // manifest order, then the single decision line.
    QStringList ExpectedLog{"Container object: " +
                                QString::fromStdString(ManifestOf(Container).objectId),
                            "Payload: report.txt (text/plain)", ReportLabel, HmacOnly};
    for (const QString& Name : Recipients)
        ExpectedLog << "Certificate access available for kid: " + KidOf(Person(Name));
    ExpectedLog << Decision;
    QCOMPARE(LogTexts(*FHarness), ExpectedLog);
    // The two radio buttons are exclusive, and each one enables only its own input field.
    QCOMPARE(W.rbUnwrapCert->isChecked(), KeySelected);
    QCOMPARE(W.rbUnwrapPass->isChecked(), !KeySelected);
    QCOMPARE(W.edtDecryptCertPath->isEnabled(), KeySelected);
    QCOMPARE(W.edtDecryptPassValue->isEnabled(), !KeySelected);
    QStringList ExpectedListed;
    for (const QString& Name : Listed)
        ExpectedListed << PathOf(Name);
    QCOMPARE(ItemTexts(W.lstDecryptMatchingKeys), ExpectedListed);
    // A preselection overwrites the typed path; without one, the earlier text survives.
    QCOMPARE(W.edtDecryptCertPath->text(), KeyPath.isEmpty() ? "typed.pem" : PathOf(KeyPath));
    // Worked case: in the sender row this is "typed", the password that loaded the sender key; in
    // a folder-key row it is empty, because any earlier text is cleared.
    const QString KeyPassword = KeyPath == "sender" ? "typed"
                                : KeyPath.isEmpty() ? "typed key password"
                                                    : "";
    QCOMPARE(W.edtCertKeyPassword->text(), KeyPassword);
    const QListWidgetItem* Current = W.lstDecryptMatchingKeys->currentItem();
    QCOMPARE(Current ? Current->text() : QString(),
             KeyPath.isEmpty() ? QString() : PathOf(KeyPath));
    // The inspection itself never prompts for a password and never shows a message box, whatever
    // the outcome.
    QVERIFY(FHarness->Services.PasswordPrompts.empty());
    QVERIFY(FHarness->Services.Messages.empty());
}

void TDecryptTabTest::InspectionReadsOnlyTheManifest_data() {
    QTest::addColumn<QString>("From");
    QTest::addColumn<QString>("To");
    QTest::addColumn<QString>("EntryName");
    QTest::addColumn<QString>("Expected"); // last log line; "{path}" is the container

    // With From and To empty, only the manifest entry's name changes; password access is still
    // detected, so an entry with exactly this name is accepted.
    QTest::newRow("entry named manifest.json") << ""
                                               << ""
                                               << "manifest.json" << PasswordDetected;
    // When no entry has a manifest name, the inspection fails with the archive layer's not-found
    // text.
    QTest::newRow("no manifest entry")
        << ""
        << ""
        << "other.json"
        << "Container inspection failed: The specified file was not found";
    // Changing the profile string makes the manifest fail its profile check, even though the entry
    // name is kept.
    QTest::newRow("manifest refused")
        << "Varnel-1.0"
        << "Other-1.0"
        << "0.manifest.json"
        << "Container inspection failed: Unsupported manifest profile. Expected Varnel-1.0.";
    // An empty EntryName makes the test overwrite the container with plain text; {path} is
    // replaced with the container path in the test body.
    QTest::newRow("not a ZIP archive")
        << ""
        << ""
        << ""
        << "Container inspection failed: Cannot open \"{path}\" as a ZIP archive: Not a zip "
           "archive";
}

// The payload is never touched; a failed inspection leaves the choices as
// they were and shows no box.
void TDecryptTabTest::InspectionReadsOnlyTheManifest() {
    QFETCH(QString, From);
    QFETCH(QString, To);
    QFETCH(QString, EntryName);
    QFETCH(QString, Expected);
    FHarness = std::make_unique<TWindowHarness>();
    auto& W = Window();
    // A password-only container, so a successful inspection switches the window to password mode.
    const QString Container = MakeReportContainer("pw", {});
    if (EntryName.isEmpty())
        WriteText(Container, "plain text, no archive");
    else
        EditManifest(Container, From.toStdString(), To.toStdString(), EntryName.toStdString());
    // Certificate mode and a typed path are set first, so that a failed inspection can be shown to
    // leave them unchanged.
    W.rbUnwrapCert->click();
    W.edtDecryptCertPath->setText("typed.pem");

    Choose(Container);

    QCOMPARE(LogTexts(*FHarness).constLast(), Expected.replace("{path}", Container));
    QVERIFY(FHarness->Services.Messages.empty());
    // Only failing rows check that the choices are untouched; the success row selects password
    // mode.
    if (Expected.startsWith("Container inspection failed: ")) {
        QVERIFY(W.rbUnwrapCert->isChecked());
        QCOMPARE(W.edtDecryptCertPath->text(), QStringLiteral("typed.pem"));
    }
}

// A key protected by a password is recognised by its paired certificate;
// the password is asked for only when the key is used.
void TDecryptTabTest::ProtectedKeyIsFoundWithoutPromptAndAskedForAtExecution_data() {
    // With no answer queued, the harness treats the password prompt as cancelled.
    QTest::addColumn<QString>("Answer"); // empty: the prompt is cancelled
    QTest::addColumn<QString>("Expected");

    QTest::newRow("password given") << "pw"
                                    << "Plaintext restored: {out}";
    QTest::newRow("prompt cancelled")
        << ""
        << "Decryption failed: Decryption identity load cancelled. Last error: {error}";
}

void TDecryptTabTest::ProtectedKeyIsFoundWithoutPromptAndAskedForAtExecution() {
    QFETCH(QString, Answer);
    QFETCH(QString, Expected);
    QString Key;
    FHarness = std::make_unique<TWindowHarness>([&](const QString& AFolder) {
        QDir().mkpath(AFolder + "/Certificates");
        // The key file is protected by "pw"; Key receives the path that the inspection is expected
        // to preselect.
        Key = WriteKeyAndCertificate(Person("alice"), AFolder + "/Certificates", "alice", "pw");
    });
    auto& W = Window();
    // The container password "other" differs from the key's password, so only the key route can
    // succeed with "pw".
    const QString Container = MakeReportContainer("other", {"alice"});
    Choose(Container);
    QCOMPARE(W.edtDecryptCertPath->text(), Key);
    QVERIFY(W.rbUnwrapCert->isChecked());
    QVERIFY(FHarness->Services.PasswordPrompts.empty());
    if (!Answer.isEmpty())
        FHarness->Services.PasswordAnswers = {Answer};
    // The output path that the window proposed during inspection; it is read before the log is
    // cleared.
    const QString Out = W.edtDecryptOutput->text();
    W.memLog->clear();

    W.btnDecryptExecute->click();

    // Exactly one prompt, for the preselected key, whether it is answered or cancelled.
    QCOMPARE(FHarness->Services.PasswordPrompts,
             std::vector<QString>{"Private Key Password|" + Key + "|"});
    // The cancel message ends with the loader's error for this key with an empty password.
    Expected.replace("{out}", Out).replace("{error}", LoaderFailure(Key, ""));
    QCOMPARE(LogTexts(*FHarness).constLast(), Expected);
    QVERIFY(FHarness->Services.Messages.empty());
    if (!Answer.isEmpty()) {
        QCOMPARE(LogTexts(*FHarness).constFirst(),
                 QStringLiteral("Decrypting with recipient identity..."));
        QCOMPARE(ReadText(Out), Plaintext.toStdString());
        QCOMPARE(W.edtCertKeyPassword->text(), Answer); // the password that opened the key
    } else {
        QVERIFY(!QFileInfo::exists(Out));
    }
}

void TDecryptTabTest::ClickingAListedKeyTakesIt() {
    FHarness = std::make_unique<TWindowHarness>([&](const QString& AFolder) {
        QDir().mkpath(AFolder + "/Certificates");
        WriteIdentity(Person("alice"), AFolder + "/Certificates", "alice");
        WriteIdentity(Person("bob"), AFolder + "/Certificates", "bob");
    });
    auto& W = Window();
    // Both keys match; alice is first in the manifest and so preselected, which makes bob's row a
    // real change of key.
    Choose(MakeReportContainer("", {"alice", "bob"}));
    QCOMPARE(W.lstDecryptMatchingKeys->count(), 2);
    // A password typed for alice must not carry over to another key.
    W.edtCertKeyPassword->setText("for alice");
    QListWidgetItem* Second = W.lstDecryptMatchingKeys->item(1);

    // A real mouse click on the item's centre, so the selection goes through the list's own
    // signals.
    QTest::mouseClick(W.lstDecryptMatchingKeys->viewport(), Qt::LeftButton, {},
                      W.lstDecryptMatchingKeys->visualItemRect(Second).center());

    QCOMPARE(W.edtDecryptCertPath->text(), CertificatesFolder() + "/bob.pem");
    QVERIFY(W.edtCertKeyPassword->text().isEmpty());
    W.memLog->clear();
    W.btnDecryptExecute->click();
    // bob's key alone decrypts the container, which needs no password entry here.
    QCOMPARE(LogTexts(*FHarness),
             QStringList({"Decrypting with recipient identity...", HmacOnly,
                          "Plaintext restored: " + W.edtDecryptOutput->text()}));
}

void TDecryptTabTest::ExecutionFailures_data() {
    QTest::addColumn<bool>("ContainerExists");
    QTest::addColumn<QString>("Output");
    QTest::addColumn<bool>("WithKey");
    QTest::addColumn<QString>("KeyFile"); // in the program folder
    QTest::addColumn<QString>("Password");
    QTest::addColumn<QString>("Expected");
    QTest::addColumn<bool>("Warning"); // shown in a box besides the log line

    // Relative name, joined to the program folder in the test body; blank values are used as they
    // are.
    const QString Out = QStringLiteral("out.txt");
    // Only the two pre-checks (input and output) also show a warning box; later failures go to the
    // log only.
    QTest::newRow("no container") << false << Out << false << ""
                                  << "pw"
                                  << "Select an existing Varnel package first." << true;
    // Whitespace only counts as a blank output path.
    QTest::newRow("blank output path") << true << " \t" << false << ""
                                       << "pw"
                                       << "Select a plaintext output file first." << true;
    // Certificate mode with an empty key path fails before any file is read.
    QTest::newRow("no key file") << true << Out << true << ""
                                 << ""
                                 << "Decryption failed: Select a private key or identity bundle "
                                    "first."
                                 << false;
    QTest::newRow("certificate without key")
        << true << Out << true << "alice.crt"
        << ""
        << "Decryption failed: The selected identity does not contain a private key." << false;
    QTest::newRow("CA identity")
        << true << Out << true << "ca.pem"
        << ""
        << "Decryption failed: decryption identity: CA certificates cannot be used as sender or "
           "recipient identities."
        << false;
    // bob is a valid identity but not a recipient of the container, so no key access entry unwraps
    // for him.
    QTest::newRow("key of someone else") << true << Out << true << "bob.pem"
                                         << ""
                                         << "Decryption failed: Authorization missing." << false;
    QTest::newRow("empty password")
        << true << Out << false << ""
        << ""
        << "Decryption failed: Enter the passphrase for password-based unwrapping." << false;
    QTest::newRow("wrong password")
        << true << Out << false << ""
        << "nope"
        << "Decryption failed: Invalid Password or Corrupt Key Access Block." << false;
}

void TDecryptTabTest::ExecutionFailures() {
    QFETCH(bool, ContainerExists);
    QFETCH(QString, Output);
    QFETCH(bool, WithKey);
    QFETCH(QString, KeyFile);
    QFETCH(QString, Password);
    QFETCH(QString, Expected);
    QFETCH(bool, Warning);
    FHarness = std::make_unique<TWindowHarness>();
    auto& W = Window();
    // The identities are written to the program folder, not "Certificates"; the input is typed in
    // directly, so no inspection runs.
    WriteIdentity(Person("alice"), FHarness->Folder(), "alice");
    WriteIdentity(Person("bob"), FHarness->Folder(), "bob");
    // A CA identity, written as ca.pem, which must be refused as a decryption identity.
    WriteIdentity(NewIdentity("Authority", 3, {.IsCA = true}), FHarness->Folder(), "ca");
    const QString Container = MakeReportContainer("pw", {"alice"});
    W.edtDecryptInput->setText(ContainerExists ? Container : FHarness->PathOf("none.tdf"));
    // A blank value is kept as it is (e.g. " \t"), while "out.txt" becomes a path in the program
    // folder.
    const QString OutPath = Output.trimmed().isEmpty() ? Output : FHarness->PathOf(Output);
    W.edtDecryptOutput->setText(OutPath);
    (WithKey ? W.rbUnwrapCert : W.rbUnwrapPass)->click();
    W.edtDecryptCertPath->setText(KeyFile.isEmpty() ? QString() : FHarness->PathOf(KeyFile));
    W.edtDecryptPassValue->setText(Password);
    W.memLog->clear();

    W.btnDecryptExecute->click();

    const QStringList Log = LogTexts(*FHarness);
    QCOMPARE(Log.constLast(), Expected);
    QVERIFY(!Log.contains("Plaintext restored: " + OutPath));
    const std::vector<TShownMessage> Shown =
        Warning ? std::vector<TShownMessage>{{"warning", Expected}} : std::vector<TShownMessage>{};
    QCOMPARE(FHarness->Services.Messages, Shown);
    QVERIFY(FHarness->Services.PasswordPrompts.empty());
    // No failure may leave an output file behind.
    QVERIFY(OutPath.trimmed().isEmpty() || !QFileInfo::exists(OutPath));
}

void TDecryptTabTest::UntrustedSignerIsAskedAbout_data() {
    QTest::addColumn<bool>("InFolder"); // the signer's certificate is in "Certificates"
    QTest::addColumn<bool>("GoOn");     // the answer to the warning, when there is one

    // GoOn is never consumed in the trusted row, because no question is asked.
    QTest::newRow("trusted: no question") << true << false;
    QTest::newRow("not trusted, user stops") << false << false;
    QTest::newRow("not trusted, user goes on") << false << true;
}

// Nothing vouches for the label of a container whose signer is not trusted:
// the user is told so before anything is decrypted, and may stop.
void TDecryptTabTest::UntrustedSignerIsAskedAbout() {
    QFETCH(bool, InFolder);
    QFETCH(bool, GoOn);
    // Trust depends only on whether carol's certificate is present in "Certificates".
    const TTestIdentity& Signer = Person("carol");
    FHarness = std::make_unique<TWindowHarness>([&](const QString& AFolder) {
        QDir().mkpath(AFolder + "/Certificates");
        if (InFolder)
            WriteCertificate(Signer, AFolder + "/Certificates/carol.crt");
    });
    auto& W = Window();
    const QString Container = FHarness->PathOf("report.txt.tdf");
    // A password-only container signed by carol, so the signer line names her.
    MakeContainer(Container, WriteText(FHarness->PathOf("report.txt"), Plaintext.toStdString()),
                  "pw", {}, &Signer);
    Choose(Container);
    const QString SignerLine = "Signer: carol (kid " + KidOf(Signer) + "), " +
                               (InFolder ? "trusted" : "not trusted: not in the trust folder");
    // The third and fourth lines follow the object and payload lines.
    QCOMPARE(LogTexts(*FHarness).mid(2, 2), QStringList({ReportLabel, SignerLine}));
    QVERIFY(FHarness->Services.Messages.empty());

    W.edtDecryptPassValue->setText("pw");
    // Consumed only if the window asks for confirmation.
    FHarness->Services.ConfirmAnswers = {GoOn};
    W.memLog->clear();
    W.btnDecryptExecute->click();

    const QString Out = W.edtDecryptOutput->text();
    if (InFolder) {
        QVERIFY(FHarness->Services.Messages.empty());
    } else {
        QCOMPARE(FHarness->Services.Messages.size(), std::size_t(1));
        const TShownMessage& Asked = FHarness->Services.Messages.front();
        QCOMPARE(Asked.Kind, QStringLiteral("confirm"));
        // The question opens with the same signer line as the log, followed by a blank line.
        QVERIFY2(Asked.Text.startsWith(SignerLine + "\n\n"), qPrintable(Asked.Text));
        QVERIFY2(Asked.Text.contains("security label, file name or metadata"),
                 qPrintable(Asked.Text));
    }
    if (InFolder || GoOn) {
        // The signer line is repeated in the execution log, between the start line and the result.
        QCOMPARE(LogTexts(*FHarness), QStringList({"Decrypting with passphrase...", SignerLine,
                                                   "Plaintext restored: " + Out}));
        QCOMPARE(ReadText(Out), Plaintext.toStdString());
    } else {
        // Stopping ends the run before anything is written.
        QCOMPARE(LogTexts(*FHarness),
                 QStringList({"Decrypting with passphrase...",
                              "Decryption stopped: the container's signer is not trusted."}));
        QVERIFY(!QFileInfo::exists(Out));
    }
}

// One manifest field, one line: what a container says reaches the log with
// its control characters escaped.
void TDecryptTabTest::ContainerTextsReachTheLogEscaped() {
    FHarness = std::make_unique<TWindowHarness>();
    const QString Container = MakeReportContainer("pw", {});
    // Puts an escape character, a clear-screen sequence and a JSON newline into the originator
    // field.
    EditManifest(Container, "\"org\":\"BEL\"", "\"org\":\"B\\u001b[2J\\nEL\"");
    // U+202E (right-to-left override) and U+2028 (line separator) go into the file name.
    EditManifest(Container, "\"fileName\":\"report.txt\"",
                 "\"fileName\":\"rep\\u202eort\\u2028.txt\"");
    // A bell character (U+0007) goes into the MIME type.
    EditManifest(Container, "\"mimeType\":\"text/plain\"", "\"mimeType\":\"text/\\u0007plain\"");
    Choose(Container);
    QCOMPARE(LogTexts(*FHarness).mid(1, 2),
             QStringList({"Payload: rep\\u202Eort\\u2028.txt (text/\\x07plain)",
                          "Security label: O (OFFICIAL) | releasability: USA | categories: "
                          "TECHNICAL | originator: B\\x1B[2J\\nEL"}));
    // Escaping keeps every field on its own single line, so the count is unchanged.
    QCOMPARE(LogTexts(*FHarness).size(), 5); // object, payload, label, signer, decision
}

VARNEL_GUI_TEST(TDecryptTabTest);
#include "DecryptTabTest.moc"
