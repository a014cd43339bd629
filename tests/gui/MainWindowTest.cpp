// Start-up state, captions and defaults, enabling rules, the activity log,
// Show/Hide of masked fields and the hidden Test & Debug tab.
#include "GuiTestMain.h"
#include "TWindowHarness.h"
#include "support/EvenAdvance.h"

#include "app/TClickableLabel.h"
#include "platform/Clock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QFontInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTabWidget>
#include <QTest>

#include <chrono>

namespace {
// Group boxes answer with their title and combo boxes with their current text. Other controls use
// the "text" property, which gives an empty string for those that have none, such as lists.
QString CaptionOf(const QObject* AControl) {
    if (auto* Group = qobject_cast<const QGroupBox*>(AControl))
        return Group->title();
    if (auto* Combo = qobject_cast<const QComboBox*>(AControl))
        return Combo->currentText();
    return AControl->property("text").toString();
}

// Texts of the checked items, in list order.
QStringList CheckedItems(const QListWidget* AList) {
    QStringList Result;
    for (int I = 0; I < AList->count(); ++I)
        if (AList->item(I)->checkState() == Qt::Checked)
            Result << AList->item(I)->text();
    return Result;
}

QStringList ItemTexts(const QListWidget* AList) {
    QStringList Result;
    for (int I = 0; I < AList->count(); ++I)
        Result << AList->item(I)->text();
    return Result;
}

QStringList ItemTexts(const QComboBox* ACombo) {
    QStringList Result;
    for (int I = 0; I < ACombo->count(); ++I)
        Result << ACombo->itemText(I);
    return Result;
}

// Reaches the wanted state of a check box or radio button the way a user
// does: by clicking it.
void ClickTo(QAbstractButton* AButton, bool AChecked) {
    if (AButton->isChecked() != AChecked)
        AButton->click();
}

// EncryptCertControls follow certificate access and SenderControls stay enabled.
// DecryptKeyControls and DecryptPassControls follow the Decrypt radio buttons.
const QStringList EncryptCertControls = {"btnAddCert", "lstCertificates", "edtRecipientFilter"};
const QStringList SenderControls = {"edtSenderCertPath", "btnSelectSenderCert",
                                    "edtSenderKeyPassword", "btnToggleSenderKeyPassword"};
const QStringList DecryptKeyControls = {"edtDecryptCertPath", "btnSelectDecryptCert",
                                        "edtCertKeyPassword", "btnToggleCertKeyPassword",
                                        "lstDecryptMatchingKeys"};
const QStringList DecryptPassControls = {"edtDecryptPassValue", "btnToggleDecryptPassValue"};
} // namespace

// Each test gets a fresh harness. cleanup also restores the real clock, so a fixed time set by a
// log test cannot reach later cases.
class TMainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init() { FHarness = std::make_unique<TWindowHarness>(); }
    void cleanup() {
        FHarness.reset();
        SetClockForTesting({});
    }

    // Checks the state of a fresh window: the start-up line is the only log line, and only
    // TECHNICAL is checked. Originator shows "BEL" as edit text with no item selected (index -1).
    // Both access modes are check boxes, while the Decrypt choices are radio buttons.
    void startsWithTheDefaultsOfAFreshWindow() {
        TFormVarnelGenerator& Window = FHarness->Window();
        QCOMPARE(Window.windowTitle(), QStringLiteral("Varnel"));
        QCOMPARE(Window.size(), QSize(900, 770)); // everything fits the fixed client area
        QCOMPARE(FHarness->LogLines().size(), 1);
        QVERIFY(FHarness->LogLines().constFirst().endsWith(" | Varnel UI initialized."));

        QCOMPARE(CheckedItems(FHarness->Find<QListWidget>("lstDataCategories")),
                 QStringList{"TECHNICAL"});
        auto* Classification = FHarness->Find<QComboBox>("cbClassification");
        QCOMPARE(Classification->currentIndex(), 0);
        auto* Originator = FHarness->Find<QComboBox>("cbOriginator");
        QCOMPARE(Originator->currentText(), QStringLiteral("BEL"));
        QCOMPARE(Originator->currentIndex(), -1);
        QVERIFY(FHarness->Find<QCheckBox>("rbModeCert")->isChecked());
        QVERIFY(!FHarness->Find<QCheckBox>("rbModePass")->isChecked());
        QVERIFY(FHarness->Find<QRadioButton>("rbUnwrapCert")->isChecked());
        QVERIFY(!FHarness->Find<QRadioButton>("rbUnwrapPass")->isChecked());
        QVERIFY(FHarness->Find<QLineEdit>("edtSenderCertPath")->isReadOnly());
        QCOMPARE(FHarness->Find<QListWidget>("lstCertificates")->count(), 0);
    }

    // A first start makes only the Certificates folder; Data is not created.
    void firstStartCreatesOnlyTheCertificatesFolder() {
        QVERIFY(QFileInfo(FHarness->PathOf("Certificates")).isDir());
        QVERIFY(!QFileInfo::exists(FHarness->PathOf("Data")));
    }

    void tabsAreInOrderWithTestAndDebugHidden() {
        auto* Tabs = FHarness->Find<QTabWidget>("pcMain");
        QStringList Captions;
        QList<bool> Visible;
        for (int I = 0; I < Tabs->count(); ++I) {
            // "&&" in a tab caption stands for one literal ampersand, so it is unescaped before
            // comparing.
            Captions << Tabs->tabText(I).replace("&&", "&");
            Visible << Tabs->isTabVisible(I);
        }
        QCOMPARE(Captions, (QStringList{"Encrypt", "Decrypt", "Test & Debug", "Documentation"}));
        QCOMPARE(Visible, (QList<bool>{true, true, false, true}));
        QCOMPARE(Tabs->currentWidget(), FHarness->Find<QWidget>("tsEncrypt"));
        QVERIFY(!FHarness->Find<QWidget>("tsTesting")->isVisible());
        QVERIFY(!FHarness->Find<QPushButton>("btnRunTests")->isVisible());
    }

    // Ctrl+Tab cycles through the visible tabs and wraps, never landing on index 2. Forward from 0
    // gives 1,3,0,1,3. Backward from the final 3 gives 1,0,3,1,0.
    void keyboardTabSwitchingSkipsTheHiddenTab() {
        auto* Tabs = FHarness->Find<QTabWidget>("pcMain");
        // Made the active window so the key clicks reach the focused tab widget.
        QApplication::setActiveWindow(&FHarness->Window());
        Tabs->setFocus();
        const QList<int> Forward = {1, 3, 0, 1, 3}, Backward = {1, 0, 3, 1, 0};
        for (const auto& [Key, Expected] :
             {std::pair{Qt::Key_Tab, Forward}, std::pair{Qt::Key_Backtab, Backward}}) {
            QList<int> Visited;
            for (qsizetype Step = 0; Step < Expected.size(); ++Step) {
                QTest::keyClick(Tabs, Key, Qt::ControlModifier);
                Visited << Tabs->currentIndex();
            }
            QCOMPARE(Visited, Expected);
        }
        QVERIFY(!FHarness->Find<QWidget>("tsTesting")->isVisible());
    }

    void innerTabSetsStartOnTheirFirstShownPage() {
        auto* Docs = FHarness->Find<QTabWidget>("pcDocs");
        QCOMPARE(Docs->currentWidget(), FHarness->Find<QWidget>("tsDocManual"));
        QCOMPARE(Docs->tabText(1), QStringLiteral("Manifest Structure"));
        auto* Workbench = FHarness->Find<QTabWidget>("pcTestFunctions");
        QStringList Captions;
        for (int I = 0; I < Workbench->count(); ++I)
            Captions << Workbench->tabText(I);
        QCOMPARE(Captions, (QStringList{"AES-GCM", "Hash/HMAC", "HKDF/IV", "Key Wrap"}));
        // The workbench opens on Hash/HMAC, the second page, not on its first.
        QCOMPARE(Workbench->tabText(Workbench->currentIndex()), QStringLiteral("Hash/HMAC"));
    }

    void controlCaptions_data() {
        QTest::addColumn<QString>("Caption");
        QTest::addColumn<QString>("Placeholder");
        // The row name is the control's object name, found again through the data tag. An empty
        // Caption or Placeholder means that text is expected to be empty.
        const struct {
            const char* Name;
            const char* Caption;
            const char* Placeholder;
        } Rows[] = {
            {"grpEncrypt", "Package", ""},
            {"lblInput", "Source Plaintext:", ""},
            {"edtInputFile", "", ""},
            {"btnSelectInput", "Browse...", ""},
            {"lblOutput", "Target Varnel Container:", ""},
            {"edtOutputFile", "", ""},
            {"btnSelectOutput", "Save To...", ""},
            {"lblMetadata", "Metadata File:", ""},
            {"edtMetadataFile", "", "Optional plaintext metadata file"},
            {"btnSelectMetadata", "Browse...", ""},
            {"btnClearMetadata", "Clear", ""},
            {"grpSenderIdentity", "Optional Sender Identity", ""},
            {"edtSenderCertPath", "", "Combined identity bundle..."},
            {"btnSelectSenderCert", "Load Identity...", ""},
            {"edtSenderKeyPassword", "", "Identity key password"},
            {"btnToggleSenderKeyPassword", "Show", ""},
            {"grpAuthMode", "Access Method", ""},
            {"rbModeCert", "Recipient certificate", ""},
            {"btnAddCert", "Add Recipient...", ""},
            {"lblRecipientFilter", "Find:", ""},
            {"edtRecipientFilter", "", "email, CN, issuer, kid"},
            {"rbModePass", "Password", ""},
            {"edtPasswordValue", "", "Encryption password"},
            {"btnTogglePasswordValue", "Show", ""},
            {"grpAssertions", "Security Label", ""},
            {"lblClass", "Classification:", ""},
            {"cbClassification", "UNCLASSIFIED", ""},
            {"lblOriginator", "Originator:", ""},
            {"cbOriginator", "BEL", ""},
            {"lblReleasability", "Releasability:", ""},
            {"edtReleasability", "USA, FVEY", ""},
            {"lblCategory", "Data Category:", ""},
            {"btnGenerate", "Encrypt and Create Varnel", ""},
            {"btnClearEncryptLog", "Clear Log", ""},
            {"grpDecrypt", "Container", ""},
            {"lblTargetTDF", "Source Varnel Package:", ""},
            {"edtDecryptInput", "", ""},
            {"btnSelectDecryptInput", "Select...", ""},
            {"lblDecryptOut", "Restored Plaintext:", ""},
            {"edtDecryptOutput", "", ""},
            {"btnSelectDecryptOutput", "Save To...", ""},
            {"grpUnwrapKey", "Detected Access Method", ""},
            {"rbUnwrapCert", "Private key", ""},
            {"edtDecryptCertPath", "", "Matching private key or identity bundle"},
            {"btnSelectDecryptCert", "Key...", ""},
            {"edtCertKeyPassword", "", "Key password"},
            {"btnToggleCertKeyPassword", "Show", ""},
            {"rbUnwrapPass", "Password", ""},
            {"edtDecryptPassValue", "", "Container password"},
            {"btnToggleDecryptPassValue", "Show", ""},
            {"btnDecryptExecute", "Decrypt Varnel", ""},
            {"btnClearDecryptLog", "Clear Log", ""},
            {"btnRunTests", "Run Smoke Tests", ""},
            {"btnRunValidationTests", "Run Validation Tests", ""},
            {"btnClearLog", "Clear Log", ""},
            {"grpAESGCM", "AES-256-GCM Known Answer Test", ""},
            {"edtAESKeyHex", "0000000000000000000000000000000000000000000000000000000000000000",
             ""},
            {"edtAESIVHex", "000000000000000000000000", ""},
            {"edtAESAADHex", "", ""},
            {"edtAESPlaintextHex", "00000000000000000000000000000000", ""},
            {"edtAESCiphertextHex", "CEA7403D4D606B6E074EC5D3BAF39D18", ""},
            {"edtAESTagHex", "D0D1C8A799996BF0265B98B5D48AB919", ""},
            {"btnAESGCMEncrypt", "AES-GCM Encrypt", ""},
            {"btnAESGCMDecrypt", "AES-GCM Decrypt", ""},
            {"edtHashInputHex", "str:abc", ""},
            {"edtHashOutputHex", "", ""},
            {"btnHashCalc", "SHA-256", ""},
            {"edtHMACKeyHex", "0B0B0B0B0B0B0B0B0B0B0B0B0B0B0B0B0B0B0B0B", ""},
            {"edtHMACDataHex", "str:Hi There", ""},
            {"edtHMACOutputHex", "", ""},
            {"btnHMACCalc", "HMAC-SHA256", ""},
            {"edtHKDFDEKHex", "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F",
             ""},
            {"edtHKDFIVHex", "000102030405060708090A0B", ""},
            {"edtHKDFIndex", "3", ""},
            {"edtHKDFOutputHex", "", ""},
            {"edtSegmentIVOutputHex", "", ""},
            {"btnHKDFCalc", "Derive Segment Key", ""},
            {"btnSegmentIVCalc", "Derive Segment IV", ""},
            {"edtWrapKEKHex", "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F",
             ""},
            {"edtWrapDEKHex", "00112233445566778899AABBCCDDEEFF", ""},
            {"edtWrappedKeyHex", "64E8C3F9CE0F5BA263E9777905818A2A93C8191E7D6E8AE7", ""},
            {"btnKeyWrap", "AES Key Wrap", ""},
            {"btnKeyUnwrap", "AES Key Unwrap", ""},
        };
        for (const auto& Row : Rows)
            QTest::newRow(Row.Name) << QString(Row.Caption) << QString(Row.Placeholder);
    }

    void controlCaptions() {
        QFETCH(QString, Caption);
        QFETCH(QString, Placeholder);
        const QObject* Control = FHarness->Find<QObject>(QTest::currentDataTag());
        QCOMPARE(CaptionOf(Control), Caption);
        // Controls without a placeholderText property give an empty string, matching the empty
        // column.
        QCOMPARE(Control->property("placeholderText").toString(), Placeholder);
    }

    void dropDownAndListItems() {
        QCOMPARE(
            ItemTexts(FHarness->Find<QComboBox>("cbClassification")),
            (QStringList{"UNCLASSIFIED", "RESTRICTED", "CONFIDENTIAL", "SECRET", "TOP SECRET"}));
        // The list holds BEL and USA twice, 11 items in all. dropDownsKeepTypedTextAsTyped relies
        // on that count.
        QCOMPARE(ItemTexts(FHarness->Find<QComboBox>("cbOriginator")),
                 (QStringList{"BEL", "USA", "AUT", "BEL", "CAN", "DEU", "FRA", "GBR", "USA", "EU",
                              "NATO"}));
        QCOMPARE(ItemTexts(FHarness->Find<QListWidget>("lstDataCategories")),
                 (QStringList{"FINANCE", "MANAGEMENT", "LOGISTIC", "TECHNICAL", "DESIGN"}));
    }

    // Return in an editable combo adds the typed text as an item under Qt's default insert policy.
    // Here "be" stays as typed, neither matched to "BEL" nor added, so the count stays 11.
    void dropDownsKeepTypedTextAsTyped() {
        auto* Originator = FHarness->Find<QComboBox>("cbOriginator");
        Originator->setFocus();
        Originator->lineEdit()->selectAll();
        QTest::keyClicks(Originator->lineEdit(), "be");
        QTest::keyClick(Originator->lineEdit(), Qt::Key_Return);
        QCOMPARE(Originator->currentText(), QStringLiteral("be"));
        QCOMPARE(Originator->count(), 11); // typed text does not become an item
    }

    // Checks the look of the two action buttons (bold, 744x32), the log (read-only, 140 high, a
    // font whose characters advance evenly, green text) and the badge that opens About on
    // double-click.
    void actionButtonsAndLogLookAsDesigned() {
        for (const char* Name : {"btnGenerate", "btnDecryptExecute"}) {
            auto* Button = FHarness->Find<QPushButton>(Name);
            QVERIFY2(Button->font().bold(), Name);
            QCOMPARE(Button->size(), QSize(744, 32));
        }
        auto* Log = FHarness->Find<QPlainTextEdit>("memLog");
        QVERIFY(Log->isReadOnly());
        QCOMPARE(Log->height(), 140);
        QVERIFY(AdvancesEvenly(Log->font()));
        QCOMPARE(Log->palette().color(QPalette::Text), QColor(0, 128, 0));
        auto* Badge = FHarness->Find<TClickableLabel>("imgPackageBadge");
        QCOMPARE(Badge->size(), QSize(167, 161));
        QCOMPARE(Badge->toolTip(), QStringLiteral("Double-click for About"));
        QCOMPARE(Badge->cursor().shape(), Qt::PointingHandCursor);
    }

    // Qt Test needs a column before newRow, so one unused column is filled; the row name carries
    // the field's object name.
    void maskedFieldsShowAsterisks_data() {
        QTest::addColumn<QString>("Unused");
        for (const char* Name : {"edtSenderKeyPassword", "edtPasswordValue", "edtCertKeyPassword",
                                 "edtDecryptPassValue"})
            QTest::newRow(Name) << QString();
    }

    void maskedFieldsShowAsterisks() {
        auto* Edit = FHarness->Find<QLineEdit>(QTest::currentDataTag());
        QCOMPARE(Edit->echoMode(), QLineEdit::Password);
        // Asks the field's own style for its password character, which must be '*'.
        QCOMPARE(Edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, Edit),
                 int('*'));
    }

    void encryptEnablingFollowsTheAccessMethods_data() {
        QTest::addColumn<bool>("CertAccess");
        QTest::addColumn<bool>("PasswordAccess");
        QTest::newRow("certificates only") << true << false;
        QTest::newRow("both") << true << true;
        QTest::newRow("password only") << false << true;
        QTest::newRow("neither") << false << false;
    }

    void encryptEnablingFollowsTheAccessMethods() {
        QFETCH(bool, CertAccess);
        QFETCH(bool, PasswordAccess);
        FHarness->Find<QLineEdit>("edtRecipientFilter")->setText("alice");
        FHarness->Find<QLineEdit>("edtPasswordValue")->setText("secret");
        // Pass through the opposite state first, so both directions are exercised.
        ClickTo(FHarness->Find<QCheckBox>("rbModePass"), !PasswordAccess);
        ClickTo(FHarness->Find<QCheckBox>("rbModeCert"), CertAccess);
        ClickTo(FHarness->Find<QCheckBox>("rbModePass"), PasswordAccess);

        for (const QString& Name : EncryptCertControls)
            QVERIFY2(FHarness->Find<QWidget>(Name)->isEnabled() == CertAccess, qPrintable(Name));
        for (const QString& Name : QStringList{"edtPasswordValue", "btnTogglePasswordValue"})
            QVERIFY2(FHarness->Find<QWidget>(Name)->isEnabled() == PasswordAccess,
                     qPrintable(Name));
        for (const QString& Name : SenderControls)
            QVERIFY2(FHarness->Find<QWidget>(Name)->isEnabled(), qPrintable(Name));
        // Disabled controls keep their content.
        QCOMPARE(FHarness->Find<QLineEdit>("edtRecipientFilter")->text(), QStringLiteral("alice"));
        QCOMPARE(FHarness->Find<QLineEdit>("edtPasswordValue")->text(), QStringLiteral("secret"));
    }

    void decryptEnablingFollowsTheSelectedMethod_data() {
        QTest::addColumn<QString>("Selected");
        QTest::addColumn<bool>("KeyAccess");
        QTest::newRow("password") << "rbUnwrapPass" << false;
        QTest::newRow("private key again") << "rbUnwrapCert" << true;
    }

    void decryptEnablingFollowsTheSelectedMethod() {
        QFETCH(QString, Selected);
        QFETCH(bool, KeyAccess);
        // Clicks the other radio button first so the selected one really changes. For "password"
        // the key radio is already checked, and that click leaves it checked.
        FHarness->Find<QRadioButton>(KeyAccess ? "rbUnwrapPass" : "rbUnwrapCert")->click();
        FHarness->Find<QRadioButton>(Selected)->click();
        QCOMPARE(FHarness->Find<QRadioButton>("rbUnwrapCert")->isChecked(), KeyAccess);
        for (const QString& Name : DecryptKeyControls)
            QVERIFY2(FHarness->Find<QWidget>(Name)->isEnabled() == KeyAccess, qPrintable(Name));
        for (const QString& Name : DecryptPassControls)
            QVERIFY2(FHarness->Find<QWidget>(Name)->isEnabled() == !KeyAccess, qPrintable(Name));
    }

    // Matches the start choices: certificate access on, password off and the private-key method
    // selected.
    void startEnablingMatchesTheStartChoices() {
        for (const QString& Name : EncryptCertControls + DecryptKeyControls)
            QVERIFY2(FHarness->Find<QWidget>(Name)->isEnabled(), qPrintable(Name));
        for (const QString& Name :
             QStringList{"edtPasswordValue", "btnTogglePasswordValue"} + DecryptPassControls)
            QVERIFY2(!FHarness->Find<QWidget>(Name)->isEnabled(), qPrintable(Name));
    }

    void logLinesCarryTheLocalTimeAndTheTextUnchanged() {
        // Built as local time, so the epoch milliseconds map back to the same wall-clock time the
        // log prints.
        const QDateTime Local(QDate(2026, 3, 4), QTime(7, 5, 9));
        const auto Moment = std::chrono::system_clock::time_point(
            std::chrono::milliseconds(Local.toMSecsSinceEpoch()));
        SetClockForTesting([Moment] { return Moment; });
        TFormVarnelGenerator& Window = FHarness->Window();
        Window.LogMessage("first");
        Window.LogMessage("  a | b <i>&amp;</i>  ");
        const QStringList Lines = FHarness->LogLines();
        // The start-up line plus the two messages. The text after "HH:MM:SS | " is kept verbatim,
        // including edge spaces, pipes and markup.
        QCOMPARE(Lines.size(), 3);
        QCOMPARE(Lines[1], QStringLiteral("07:05:09 | first"));
        QCOMPARE(Lines[2], QStringLiteral("07:05:09 |   a | b <i>&amp;</i>  "));
    }

    void logTimeIsTwoDigitTwentyFourHourClock() {
        const QDateTime Local(QDate(2026, 12, 31), QTime(23, 59, 1));
        const auto Moment = std::chrono::system_clock::time_point(
            std::chrono::milliseconds(Local.toMSecsSinceEpoch()));
        SetClockForTesting([Moment] { return Moment; });
        FHarness->Window().LogMessage("late");
        QCOMPARE(FHarness->LogLines().constLast(), QStringLiteral("23:59:01 | late"));
        // The start-up line was logged with the real clock when the harness was made, so only its
        // form is checked.
        QVERIFY(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d \\| Varnel UI initialized\\.$")
                    .match(FHarness->LogLines().constFirst())
                    .hasMatch());
    }

    void everyClearLogButtonEmptiesTheWholeLog_data() {
        QTest::addColumn<QString>("Unused");
        for (const char* Name : {"btnClearEncryptLog", "btnClearDecryptLog", "btnClearLog"})
            QTest::newRow(Name) << QString();
    }

    // The three buttons sit on different tabs, yet each empties the one shared log. A later
    // message is then the only line.
    void everyClearLogButtonEmptiesTheWholeLog() {
        FHarness->Window().LogMessage("one");
        FHarness->Window().LogMessage("two");
        FHarness->Find<QPushButton>(QTest::currentDataTag())->click();
        QVERIFY(FHarness->LogLines().isEmpty());
        FHarness->Window().LogMessage("after");
        QCOMPARE(FHarness->LogLines().size(), 1);
    }

    void showHideTogglesTheMask_data() {
        QTest::addColumn<QString>("Edit");
        // Fields disabled at start are enabled first through this control; an empty value means
        // the field starts enabled.
        QTest::addColumn<QString>("Enabler"); // the control that enables the field, if any
        QTest::newRow("sender key") << "edtSenderKeyPassword"
                                    << "";
        QTest::newRow("encryption password") << "edtPasswordValue"
                                             << "rbModePass";
        QTest::newRow("decryption key") << "edtCertKeyPassword"
                                        << "";
        QTest::newRow("container password") << "edtDecryptPassValue"
                                            << "rbUnwrapPass";
    }

    void showHideTogglesTheMask() {
        QFETCH(QString, Edit);
        QFETCH(QString, Enabler);
        if (!Enabler.isEmpty())
            FHarness->Find<QAbstractButton>(Enabler)->click();
        auto* Field = FHarness->Find<QLineEdit>(Edit);
        // Derives the toggle's name, e.g. edtPasswordValue becomes btnTogglePasswordValue.
        const QString ButtonName = QString(Edit).replace("edt", "btnToggle");
        auto* Button = FHarness->Find<QPushButton>(ButtonName);
        Field->setText("pa ss");
        Field->setCursorPosition(0);
        QApplication::setActiveWindow(&FHarness->Window());

        const QString Captions[] = {"Hide", "Show"};
        const QLineEdit::EchoMode Modes[] = {QLineEdit::Normal, QLineEdit::Password};
        // The first click shows the text and relabels the button "Hide"; the second masks it again
        // under "Show". Both keep the text, put the cursor at its end (5 for "pa ss") with no
        // selection, and give focus back to the field.
        for (int Round = 0; Round < 2; ++Round) {
            Button->click();
            QCOMPARE(Field->echoMode(), Modes[Round]);
            QCOMPARE(Button->text(), Captions[Round]);
            QCOMPARE(Field->text(), QStringLiteral("pa ss"));
            QCOMPARE(Field->cursorPosition(), 5);
            QVERIFY(!Field->hasSelectedText());
            // Polls the event loop until the field has focus, as focus may arrive only after
            // queued events.
            QTRY_VERIFY(Field->hasFocus());
            // Moved away from the end so the next click must place the cursor at the end again.
            Field->setCursorPosition(1);
        }
    }

private:
    std::unique_ptr<TWindowHarness> FHarness;
};

VARNEL_GUI_TEST(TMainWindowTest);

#include "MainWindowTest.moc"
