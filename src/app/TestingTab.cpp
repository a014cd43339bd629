// The Test & Debug tab: the self-test and validation buttons and the crypto
// workbench's fields with their known-answer inputs (the workbench handlers
// live in CryptoWorkbench.cpp).
#include "app/TFormVarnelGenerator.h"
#include "app/UiFonts.h"
#include "app/WidgetFactory.h"

#include "container/ContainerSelfTest.h"
#include "crypto/ValidationVectors.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <initializer_list>

namespace {
// One labelled edit field of the workbench and the member that holds it.
struct TFieldRow {
    // Caption for the form row, which AddFields reads as Latin-1.
    const char* Label;
    // Pointer to the form member that receives the created edit, so one table both builds the row
    // and fills the member.
    QLineEdit* TFormVarnelGenerator::*Field;
    // Object name given to the edit, also read as Latin-1.
    const char* Name;
    // Text the edit starts with; an empty QString leaves it blank.
    QString Initial;
};

// Hexadecimal values are compared digit by digit against published ones, so
// the fields show them in the log's fixed-width font, at the window's size.
constexpr int FieldFontPixelSize = 12;

// A run of ACount '0' characters: Zeros(4) gives "0000".
QString Zeros(int ACount) {
    return QString(ACount, u'0');
}

// 64 hexadecimal characters, that is 32 bytes; it is the starting DEK on the HKDF page and the
// starting KEK on the Key Wrap page.
const QString CountingDEK =
    QStringLiteral("000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F");

// Each row becomes a monospace edit that is stored in its member and appended below the rows
// already in ALayout, in list order, so calls can be interleaved with AddButtons.
void AddFields(TFormVarnelGenerator& AForm, QFormLayout* ALayout,
               std::initializer_list<TFieldRow> ARows) {
    for (const TFieldRow& Row : ARows) {
        QLineEdit* Edit = MakeEdit(QString::fromLatin1(Row.Name), QString(), Row.Initial);
        Edit->setFont(MonospaceFont(FieldFontPixelSize));
        AForm.*Row.Field = Edit;
        ALayout->addRow(QString::fromLatin1(Row.Label), Edit);
    }
}

// Puts the buttons side by side under an empty label; the trailing stretch keeps them at their
// natural width on the left.
void AddButtons(QFormLayout* ALayout, std::initializer_list<QPushButton*> AButtons) {
    auto* Row = new QHBoxLayout;
    for (QPushButton* Button : AButtons)
        Row->addWidget(Button);
    Row->addStretch();
    ALayout->addRow(QString(), Row);
}

// The runs block the window until they end; the busy cursor says so.
class TBusyCursor {
public:
    // Qt stacks override cursors, so each set here is undone by exactly one restore in the
    // destructor, which also runs when the run throws.
    TBusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};
} // namespace

// Builds the tab: the run and clear buttons above a tab widget of four workbench pages. The edits
// and buttons are assigned to the form's members here, before ConnectTestingHandlers wires them.
QWidget* TFormVarnelGenerator::BuildTestingTab() {
    btnRunTests = MakeButton(QStringLiteral("btnRunTests"), QStringLiteral("Run Smoke Tests"));
    btnRunValidationTests =
        MakeButton(QStringLiteral("btnRunValidationTests"), QStringLiteral("Run Validation Tests"));
    btnClearLog = MakeButton(QStringLiteral("btnClearLog"), QStringLiteral("Clear Log"));
    auto* Buttons = new QHBoxLayout;
    Buttons->addWidget(btnRunTests);
    Buttons->addWidget(btnRunValidationTests);
    Buttons->addWidget(btnClearLog);
    Buttons->addStretch();

    pcTestFunctions = new QTabWidget;
    pcTestFunctions->setObjectName(QStringLiteral("pcTestFunctions"));
    pcTestFunctions->addTab(BuildAESGCMPage(), QStringLiteral("AES-GCM"));
    QWidget* HashPage = BuildHashPage();
    pcTestFunctions->addTab(HashPage, QStringLiteral("Hash/HMAC"));
    pcTestFunctions->addTab(BuildHKDFPage(), QStringLiteral("HKDF/IV"));
    pcTestFunctions->addTab(BuildKeyWrapPage(), QStringLiteral("Key Wrap"));
    // The Hash/HMAC page is shown first although it is the second tab, so its widget is kept aside
    // and selected once all pages have been added.
    pcTestFunctions->setCurrentWidget(HashPage);

    QWidget* Page = MakePage(QStringLiteral("tsTesting"));
    auto* Layout = new QVBoxLayout(Page);
    Layout->addLayout(Buttons);
    // Stretch factor 1 gives the workbench all the height the button row leaves over.
    Layout->addWidget(pcTestFunctions, 1);
    return Page;
}

QWidget* TFormVarnelGenerator::BuildAESGCMPage() {
    QGroupBox* Group =
        MakeGroup(QStringLiteral("grpAESGCM"), QStringLiteral("AES-256-GCM Known Answer Test"));
    auto* Rows = new QFormLayout(Group);
    // Starting values by length: 64 zeros for the key, 24 for the IV and 32 for the plaintext,
    // that is 32, 12 and 16 bytes in hex; the AAD starts empty.
    AddFields(*this, Rows,
              {{"Key:", &TFormVarnelGenerator::edtAESKeyHex, "edtAESKeyHex", Zeros(64)},
               {"IV:", &TFormVarnelGenerator::edtAESIVHex, "edtAESIVHex", Zeros(24)},
               {"AAD hex/str:", &TFormVarnelGenerator::edtAESAADHex, "edtAESAADHex", QString()},
               {"Plain hex/str:", &TFormVarnelGenerator::edtAESPlaintextHex, "edtAESPlaintextHex",
                Zeros(32)},
               {"Ciphertext:", &TFormVarnelGenerator::edtAESCiphertextHex, "edtAESCiphertextHex",
                QStringLiteral("CEA7403D4D606B6E074EC5D3BAF39D18")},
               {"Tag:", &TFormVarnelGenerator::edtAESTagHex, "edtAESTagHex",
                QStringLiteral("D0D1C8A799996BF0265B98B5D48AB919")}});
    btnAESGCMEncrypt =
        MakeButton(QStringLiteral("btnAESGCMEncrypt"), QStringLiteral("AES-GCM Encrypt"));
    btnAESGCMDecrypt =
        MakeButton(QStringLiteral("btnAESGCMDecrypt"), QStringLiteral("AES-GCM Decrypt"));
    AddButtons(Rows, {btnAESGCMEncrypt, btnAESGCMDecrypt});

    QWidget* Page = MakePage(QStringLiteral("tsTestAESGCM"));
    auto* Layout = new QVBoxLayout(Page);
    Layout->addWidget(Group);
    // The stretch keeps the group at the top of the page instead of spreading its rows.
    Layout->addStretch();
    return Page;
}

QWidget* TFormVarnelGenerator::BuildHashPage() {
    QWidget* Page = MakePage(QStringLiteral("tsTestHash"));
    auto* Rows = new QFormLayout(Page);
    // Both AddFields calls and both button rows share one layout, so the page reads: SHA fields,
    // SHA button, HMAC fields, HMAC button. The output fields start empty.
    AddFields(
        *this, Rows,
        {{"SHA hex/str:", &TFormVarnelGenerator::edtHashInputHex, "edtHashInputHex",
          QStringLiteral("str:abc")},
         {"SHA output:", &TFormVarnelGenerator::edtHashOutputHex, "edtHashOutputHex", QString()}});
    btnHashCalc = MakeButton(QStringLiteral("btnHashCalc"), QStringLiteral("SHA-256"));
    AddButtons(Rows, {btnHashCalc});
    AddFields(
        *this, Rows,
        {{"HMAC key:", &TFormVarnelGenerator::edtHMACKeyHex, "edtHMACKeyHex",
          QStringLiteral("0B0B0B0B0B0B0B0B0B0B0B0B0B0B0B0B0B0B0B0B")},
         {"HMAC hex/str:", &TFormVarnelGenerator::edtHMACDataHex, "edtHMACDataHex",
          QStringLiteral("str:Hi There")},
         {"HMAC output:", &TFormVarnelGenerator::edtHMACOutputHex, "edtHMACOutputHex", QString()}});
    btnHMACCalc = MakeButton(QStringLiteral("btnHMACCalc"), QStringLiteral("HMAC-SHA256"));
    AddButtons(Rows, {btnHMACCalc});
    return Page;
}

QWidget* TFormVarnelGenerator::BuildHKDFPage() {
    QWidget* Page = MakePage(QStringLiteral("tsTestHKDF"));
    auto* Rows = new QFormLayout(Page);
    AddFields(
        *this, Rows,
        {{"DEK:", &TFormVarnelGenerator::edtHKDFDEKHex, "edtHKDFDEKHex", CountingDEK},
         {"Base IV:", &TFormVarnelGenerator::edtHKDFIVHex, "edtHKDFIVHex",
          QStringLiteral("000102030405060708090A0B")},
         {"Index:", &TFormVarnelGenerator::edtHKDFIndex, "edtHKDFIndex", QStringLiteral("3")},
         {"Segment key:", &TFormVarnelGenerator::edtHKDFOutputHex, "edtHKDFOutputHex", QString()},
         {"Segment IV:", &TFormVarnelGenerator::edtSegmentIVOutputHex, "edtSegmentIVOutputHex",
          QString()}});
    // The index is a short number, so its field is narrower than the hex fields.
    edtHKDFIndex->setMaximumWidth(80);
    btnHKDFCalc = MakeButton(QStringLiteral("btnHKDFCalc"), QStringLiteral("Derive Segment Key"));
    btnSegmentIVCalc =
        MakeButton(QStringLiteral("btnSegmentIVCalc"), QStringLiteral("Derive Segment IV"));
    AddButtons(Rows, {btnHKDFCalc, btnSegmentIVCalc});
    return Page;
}

QWidget* TFormVarnelGenerator::BuildKeyWrapPage() {
    QWidget* Page = MakePage(QStringLiteral("tsTestKeyWrap"));
    auto* Rows = new QFormLayout(Page);
    // The DEK starts with 32 hexadecimal characters and the wrapped key with 48.
    AddFields(*this, Rows,
              {{"KEK:", &TFormVarnelGenerator::edtWrapKEKHex, "edtWrapKEKHex", CountingDEK},
               {"DEK:", &TFormVarnelGenerator::edtWrapDEKHex, "edtWrapDEKHex",
                QStringLiteral("00112233445566778899AABBCCDDEEFF")},
               {"Wrapped key:", &TFormVarnelGenerator::edtWrappedKeyHex, "edtWrappedKeyHex",
                QStringLiteral("64E8C3F9CE0F5BA263E9777905818A2A93C8191E7D6E8AE7")}});
    btnKeyWrap = MakeButton(QStringLiteral("btnKeyWrap"), QStringLiteral("AES Key Wrap"));
    btnKeyUnwrap = MakeButton(QStringLiteral("btnKeyUnwrap"), QStringLiteral("AES Key Unwrap"));
    AddButtons(Rows, {btnKeyWrap, btnKeyUnwrap});
    return Page;
}

void TFormVarnelGenerator::ConnectTestingHandlers() {
    // The buttons exist only after the Build functions have run, so this must be called after
    // them.
    OnClick(btnRunTests, &TFormVarnelGenerator::btnRunTestsClick);
    OnClick(btnRunValidationTests, &TFormVarnelGenerator::btnRunValidationTestsClick);
    OnClick(btnAESGCMEncrypt, &TFormVarnelGenerator::btnAESGCMEncryptClick);
    OnClick(btnAESGCMDecrypt, &TFormVarnelGenerator::btnAESGCMDecryptClick);
    OnClick(btnHashCalc, &TFormVarnelGenerator::btnHashCalcClick);
    OnClick(btnHMACCalc, &TFormVarnelGenerator::btnHMACCalcClick);
    OnClick(btnHKDFCalc, &TFormVarnelGenerator::btnHKDFCalcClick);
    OnClick(btnSegmentIVCalc, &TFormVarnelGenerator::btnSegmentIVCalcClick);
    OnClick(btnKeyWrap, &TFormVarnelGenerator::btnKeyWrapClick);
    OnClick(btnKeyUnwrap, &TFormVarnelGenerator::btnKeyUnwrapClick);
}

// Each run replaces the log with its own report, the verdict in its lines. A
// failure the run does not catch (an operation raising, the self-test folder
// not being creatable) reaches the top-level handler.
void TFormVarnelGenerator::btnRunTestsClick() {
    // Clearing first leaves the log holding only this run's lines.
    btnClearLogClick();
    // Kept until the function returns or throws, so the cursor is restored either way.
    TBusyCursor Busy;
    (void)RunContainerSelfTest([this](const std::string& ALine) { LogCoreLine(ALine); });
}

void TFormVarnelGenerator::btnRunValidationTestsClick() {
    // Same order as the smoke tests: clear the log, set the busy cursor, then run with output
    // going through LogCoreLine.
    btnClearLogClick();
    TBusyCursor Busy;
    (void)RunValidationVectors(ContainerValidationOperations(),
                               [this](const std::string& ALine) { LogCoreLine(ALine); });
}

// The core's lines are std::string; fromStdString reads them as UTF-8 before they reach the log.
void TFormVarnelGenerator::LogCoreLine(const std::string& ALine) {
    LogMessage(QString::fromStdString(ALine));
}
