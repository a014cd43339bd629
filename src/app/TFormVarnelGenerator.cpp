/*
 * Builds and wires the main window. BuildWindow creates the tabs, the log and the run panel, stops
 * child editors and scroll areas from taking drops, and connects the handlers; FormCreate then
 * sets the starting state under the top-level handler. Click handlers go through RunGuarded, so a
 * failure reaches the UI services instead of leaving the slot. The run panel's busy changes move
 * the panel, hold back the action starters, and finish a close that was asked for during a run.
 * The file dialogs share FOpenDialog and FSaveDialog and start in folders remembered per default
 * folder.
 */
#include "app/TFormVarnelGenerator.h"

#include "app/TAboutBox.h"
#include "app/TClickableLabel.h"
#include "app/TRememberedFolders.h"
#include "app/TRunPanel.h"
#include "app/TopLevelHandler.h"
#include "app/UiFonts.h"
#include "container/manifest/ContainerDefaults.h"
#include "platform/AppLocations.h"
#include "platform/Clock.h"
#include "platform/ProgramFolder.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace {
constexpr int ClientWidth = 900;
constexpr int ClientHeight = 770;
// A pixel size, not a point size, used for both the interface font and the log font.
constexpr int FontPixelSize = 12;
constexpr int LogHeight = 140;
const QColor LogTextColour(0, 128, 0);

// Masked fields show "*", as the user guide's pictures do, instead of the
// style's bullet.
const char* const WindowStyleSheet = "QLineEdit { lineedit-password-character: 42; }";

// Goes through path::string(), the native narrow form, which fromStdString then reads as UTF-8.
QString ToQString(const std::filesystem::path& APath) {
    return QString::fromStdString(APath.string());
}

// Gives only the local time of day, taken from NowUtc through epoch milliseconds; for example
// "14:05:09".
QString LocalTimeStamp() {
    using namespace std::chrono;
    const auto Millis = duration_cast<milliseconds>(NowUtc().time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(Millis).toLocalTime().toString(
        QStringLiteral("hh:mm:ss"));
}
} // namespace

const QString TFormVarnelGenerator::MakerWebAddress = QStringLiteral("https://example.com/varnel");

TFormVarnelGenerator::TFormVarnelGenerator(IUIServices& AServices, QWidget* AParent)
    : QWidget(AParent), FServices(AServices),
      FRememberedFolders(std::make_unique<TRememberedFolders>()) {
    // BuildWindow is not guarded, so a failure there leaves the constructor; only FormCreate runs
    // under the top-level handler.
    BuildWindow();
    RunGuarded([this] { FormCreate(); });
}

TFormVarnelGenerator::~TFormVarnelGenerator() {
    // Releases the certificates in the destructor body, before the QWidget base deletes the child
    // widgets.
    FormDestroy();
}

void TFormVarnelGenerator::BuildWindow() {
    setObjectName(QStringLiteral("FormVarnelGenerator"));
    setWindowTitle(QStringLiteral("Varnel"));
    resize(ClientWidth, ClientHeight);
    ApplyWindowFonts();

    pcMain = new QTabWidget;
    pcMain->setObjectName(QStringLiteral("pcMain"));
    // Each page pointer is assigned inside its addTab call; FormCreate later finds tsTesting by
    // its index.
    pcMain->addTab(tsEncrypt = BuildEncryptTab(), QStringLiteral("Encrypt"));
    pcMain->addTab(tsDecrypt = BuildDecryptTab(), QStringLiteral("Decrypt"));
    pcMain->addTab(tsTesting = BuildTestingTab(), QStringLiteral("Test && Debug"));
    pcMain->addTab(tsDocumentation = BuildDocumentationTab(), QStringLiteral("Documentation"));
    pcMain->setCurrentWidget(tsEncrypt);
    // In the tab bar's free corner, so no control of the tabs moves.
    pcMain->setCornerWidget(BuildIdentityMenu(), Qt::TopRightCorner);

    memLog = new QPlainTextEdit;
    memLog->setObjectName(QStringLiteral("memLog"));
    memLog->setReadOnly(true);
    memLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memLog->setFixedHeight(LogHeight);
    memLog->setFont(MonospaceFont(FontPixelSize));
    QPalette LogPalette = memLog->palette();
    LogPalette.setColor(QPalette::Text, LogTextColour);
    memLog->setPalette(LogPalette);

    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(6, 6, 6, 6);
    // Stretch factor 1 gives all extra height to the tabs, while the log keeps its fixed 140
    // pixels.
    Layout->addWidget(pcMain, 1);
    Layout->addWidget(memLog);

    // Laid over the tabs' action row (whose buttons wait meanwhile), so no
    // control moves and the window keeps its size when it shows.
    pnlRun = new TRunPanel(this);
    // Each busy change moves the panel back over the action row and disables the starters while
    // busy; going idle also completes a close that was requested during the run.
    pnlRun->OnBusyChanged = [this](bool ABusy) {
        PlaceRunPanel();
        SetRunStartersEnabled(!ABusy);
    };
    setAcceptDrops(true);
    // A dropped file goes to the window, never as text into the control under it.
    for (QLineEdit* Edit : findChildren<QLineEdit*>())
        Edit->setAcceptDrops(false);
    // Scroll areas take drops through their viewport, so drops are turned off on both the area and
    // its viewport.
    for (QAbstractScrollArea* Area : findChildren<QAbstractScrollArea*>()) {
        Area->setAcceptDrops(false);
        Area->viewport()->setAcceptDrops(false);
    }

    // These connect calls read control pointers that start as nullptr, so they run only after all
    // the building above.
    ConnectSharedHandlers();
    ConnectEncryptHandlers();
    ConnectDecryptHandlers();
    ConnectTestingHandlers();
}

void TFormVarnelGenerator::ApplyWindowFonts() {
    setFont(InterfaceFont(FontPixelSize));
    setStyleSheet(QString::fromLatin1(WindowStyleSheet));
}

void TFormVarnelGenerator::ConnectSharedHandlers() {
    // The three clear buttons sit on different tabs but all empty the one shared memLog.
    for (QPushButton* Clear : {btnClearEncryptLog, btnClearDecryptLog, btnClearLog})
        OnClick(Clear, &TFormVarnelGenerator::btnClearLogClick);
    // A single click and a double click on the badge both open the About box.
    connect(imgPackageBadge, &TClickableLabel::clicked, this,
            [this] { RunGuarded([this] { imgPackageBadgeDblClick(); }); });
    connect(imgPackageBadge, &TClickableLabel::doubleClicked, this,
            [this] { RunGuarded([this] { imgPackageBadgeDblClick(); }); });

    const std::pair<QPushButton*, QLineEdit*> Toggles[] = {
        {btnToggleSenderKeyPassword, edtSenderKeyPassword},
        {btnTogglePasswordValue, edtPasswordValue},
        {btnToggleCertKeyPassword, edtCertKeyPassword},
        {btnToggleDecryptPassValue, edtDecryptPassValue}};
    // Button and Edit are copied into each connection, so the local Toggles array can go out of
    // scope.
    for (const auto& [Button, Edit] : Toggles)
        connect(Button, &QPushButton::clicked, this, [this, Button, Edit] {
            RunGuarded([&] { TogglePasswordVisibility(Edit, Button); });
        });

    connect(pcMain, &QTabWidget::currentChanged, this,
            [this](int AIndex) { KeepHiddenTabsAway(AIndex); });

    // rbModeCert and rbModePass are check boxes, so both access methods can be on at once; each
    // click works out the enabled controls again.
    for (QCheckBox* Mode : {rbModeCert, rbModePass})
        OnClick(Mode, &TFormVarnelGenerator::UpdateEncryptModeControls);
    for (QRadioButton* Mode : {rbUnwrapCert, rbUnwrapPass})
        OnClick(Mode, &TFormVarnelGenerator::UpdateDecryptModeControls);
}

void TFormVarnelGenerator::OnClick(QAbstractButton* AButton,
                                   void (TFormVarnelGenerator::*AHandler)()) {
    // The member pointer is captured by value and called on this inside RunGuarded, the same path
    // every guarded handler takes.
    connect(AButton, &QAbstractButton::clicked, this,
            [this, AHandler] { RunGuarded([this, AHandler] { (this->*AHandler)(); }); });
}

void TFormVarnelGenerator::RunGuarded(const std::function<void()>& AAction) {
    RunWithTopLevelHandler(FServices, AAction);
}

void TFormVarnelGenerator::SetRunStartersEnabled(bool AEnabled) {
    // The identity menu and the test buttons are held back too, not only the buttons that the run
    // panel lies over.
    for (QWidget* Starter : std::initializer_list<QWidget*>{
             btnGenerate, btnDecryptExecute, btnSelectDecryptInput, btnSelectSenderCert,
             btnIdentityMenu, btnRunTests, btnRunValidationTests})
        Starter->setEnabled(AEnabled);
    // A close put off by closeEvent finishes here once the run ends. The zero-delay timer lets it
    // run from the event loop rather than inside the busy callback.
    if (AEnabled && FCloseWhenIdle)
        QTimer::singleShot(0, this, [this] { close(); });
}

// Over the row of the tabs' main buttons, which every page has at its foot.
void TFormVarnelGenerator::PlaceRunPanel() {
    constexpr int Inset = 8, Overlap = 3;
    const QRect Tabs = pcMain->geometry();
    // The panel is at least as tall as btnGenerate plus 3 pixels above and below. Its lower edge
    // is 3 pixels under the button's bottom in window coordinates. For example, a 24-pixel button
    // whose bottom maps to y=700 gives Height = max(hint, 30) and Bottom = 703. The panel spans
    // the tab widget less 8 pixels on each side.
    const int Height = std::max(pnlRun->sizeHint().height(), btnGenerate->height() + 2 * Overlap);
    const int Bottom = btnGenerate->mapTo(this, QPoint(0, btnGenerate->height())).y() + Overlap;
    pnlRun->setGeometry(Tabs.left() + Inset, Bottom - Height, Tabs.width() - 2 * Inset, Height);
    // Keeps the panel stacked above the tab widget that it overlaps.
    pnlRun->raise();
}

void TFormVarnelGenerator::resizeEvent(QResizeEvent* AEvent) {
    QWidget::resizeEvent(AEvent);
    // A resize moves btnGenerate, so the panel is placed again after the base handling.
    PlaceRunPanel();
}

void TFormVarnelGenerator::closeEvent(QCloseEvent* AEvent) {
    if (!pnlRun->Busy()) {
        AEvent->accept();
        return;
    }
    // The run has to end before the window can go; it is asked to stop and
    // the window closes as soon as it has.
    AEvent->ignore();
    // A second close while already waiting does not ask again. Declining the question leaves the
    // run going and the window open.
    if (FCloseWhenIdle || !FServices.Confirm(QStringLiteral("An action is still running. Cancel it "
                                                            "and close Varnel?")))
        return;
    FCloseWhenIdle = true;
    pnlRun->RequestCancel();
}

void TFormVarnelGenerator::FormCreate() {
    // Clears the state first, so the start-up steps begin with no recipients and no sender
    // identity.
    FSelectedCerts.clear();
    FCheckedRecipientKids.clear();
    FSenderCert.reset();
    // The diagnostics tab is for developers; nothing in the window shows it.
    pcMain->setTabVisible(pcMain->indexOf(tsTesting), false);
    // Pre-checks DefaultCategories, but only if the category list has an item with exactly that
    // text.
    CheckDataCategory(QString::fromUtf8(DefaultCategories));
    LoadBadgeImage(imgPackageBadge);
    LoadDocumentation();
    ScanCertificatesFolder();
    // These run last, so the mode-dependent controls are enabled to match their check boxes before
    // the user acts.
    UpdateEncryptModeControls();
    UpdateDecryptModeControls();
    LogMessage(QStringLiteral("Varnel UI initialized."));
}

void TFormVarnelGenerator::FormDestroy() {
    FSenderCert.reset();
    FSelectedCerts.clear();
    FCheckedRecipientKids.clear();
}

void TFormVarnelGenerator::CheckDataCategory(const QString& ACategory) {
    // When several items match, only the first is checked; when none match, nothing changes.
    const auto Found = lstDataCategories->findItems(ACategory, Qt::MatchExactly);
    if (!Found.isEmpty())
        Found.constFirst()->setCheckState(Qt::Checked);
}

// Ctrl+Tab and Ctrl+Shift+Tab step over hidden tabs only by their enabled
// state; a hidden tab reached that way is passed over in the same direction,
// so the hidden Test & Debug page never shows.
void TFormVarnelGenerator::KeepHiddenTabsAway(int AIndex) {
    // A visible index, or -1 when no tab is current, becomes the new origin; only a hidden tab
    // sets off stepping.
    if (AIndex < 0 || pcMain->isTabVisible(AIndex)) {
        FLastMainTab = AIndex;
        return;
    }
    const int Count = pcMain->count();
    // The direction is read from the previous index: moving up from 1 to the hidden 2 steps
    // forward.
    const int Step = AIndex > FLastMainTab ? 1 : -1;
    int Next = AIndex;
    // Worked example with four tabs. From Decrypt (1) to the hidden tab (2): Step = +1 and Next =
    // (2 + 1 + 4) % 4 = 3. From Documentation (3) back to 2: Next = (2 - 1 + 4) % 4 = 1. Adding
    // Count keeps the value non-negative.
    do
        Next = (Next + Step + Count) % Count;
    while (Next != AIndex && !pcMain->isTabVisible(Next));
    // Next comes back to AIndex only when no other tab is visible. Otherwise setCurrentIndex
    // re-enters this slot with a visible index, which records FLastMainTab.
    if (Next != AIndex)
        pcMain->setCurrentIndex(Next);
}

void TFormVarnelGenerator::LogMessage(const QString& AText) {
    memLog->appendPlainText(LocalTimeStamp() + QStringLiteral(" | ") + AText);
}

void TFormVarnelGenerator::btnClearLogClick() {
    memLog->clear();
}

QString TFormVarnelGenerator::GetBadgeImagePath() {
    // The copy in the Docs folder wins when it is a regular file. Otherwise the Source path is
    // returned whether it exists or not, and LoadBadgeImage deals with a failed load.
    const std::filesystem::path InDocs = AppFolderPath(TAppFolder::Docs) / "Varnel_badge.png";
    if (std::filesystem::is_regular_file(InDocs))
        return ToQString(InDocs);
    return ToQString(ProgramFolder() / "Source" / "Varnel_badge.png");
}

void TFormVarnelGenerator::LoadBadgeImage(QLabel* AImage) {
    if (!AImage)
        return;
    QPixmap Picture;
    // A missing or undecodable picture leaves the image empty; nothing to report.
    if (!Picture.load(GetBadgeImagePath())) {
        AImage->clear();
        return;
    }
    // Scaled to the label's current size, keeping the aspect ratio: for example, 800x800 into
    // 360x426 gives 360x360.
    AImage->setPixmap(
        Picture.scaled(AImage->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void TFormVarnelGenerator::imgPackageBadgeDblClick() {
    // The box lives on the stack for the modal run, and the link connection ends when the box is
    // destroyed.
    TAboutBox Box(this, MakerWebAddress);
    LoadBadgeImage(Box.Image());
    connect(&Box, &TAboutBox::linkClicked, this, [this] { AboutLinkClick(); });
    FServices.ExecuteModal(Box);
}

void TFormVarnelGenerator::AboutLinkClick() {
    FServices.OpenWebAddress(MakerWebAddress);
}

void TFormVarnelGenerator::TogglePasswordVisibility(QLineEdit* AEdit, QPushButton* AButton) {
    // A masked field becomes plain text and the button offers Hide, or the other way round. Focus
    // returns to the field with the cursor at the end, so typing can go on.
    const bool Masked = AEdit->echoMode() == QLineEdit::Password;
    AEdit->setEchoMode(Masked ? QLineEdit::Normal : QLineEdit::Password);
    AButton->setText(Masked ? QStringLiteral("Hide") : QStringLiteral("Show"));
    AEdit->setFocus();
    AEdit->setCursorPosition(int(AEdit->text().size()));
}

void TFormVarnelGenerator::UpdateEncryptModeControls() {
    const bool CertAccess = rbModeCert->isChecked();
    for (QWidget* Control :
         std::initializer_list<QWidget*>{btnAddCert, lstCertificates, edtRecipientFilter})
        Control->setEnabled(CertAccess);
    edtPasswordValue->setEnabled(rbModePass->isChecked());
    // Each toggle button follows its field's enabled state, which is read back from the field.
    btnTogglePasswordValue->setEnabled(edtPasswordValue->isEnabled());
}

void TFormVarnelGenerator::UpdateDecryptModeControls() {
    const bool KeyAccess = rbUnwrapCert->isChecked();
    for (QWidget* Control : std::initializer_list<QWidget*>{
             edtDecryptCertPath, btnSelectDecryptCert, edtCertKeyPassword, lstDecryptMatchingKeys})
        Control->setEnabled(KeyAccess);
    btnToggleCertKeyPassword->setEnabled(edtCertKeyPassword->isEnabled());
    edtDecryptPassValue->setEnabled(rbUnwrapPass->isChecked());
    btnToggleDecryptPassValue->setEnabled(edtDecryptPassValue->isEnabled());
}

void TFormVarnelGenerator::PrepareOpenDialog(const QString& AFilter, const QString& AInitialDir) {
    // Sets the filter and start folder and empties the other fields, so an earlier selection does
    // not carry over.
    FOpenDialog = TFileDialogState{AFilter, AInitialDir, QString(), QString()};
}

bool TFormVarnelGenerator::ExecuteOpenDialog(const QString& AFilter, const QString& AInitialDir,
                                             QString& APath) {
    // The dialog opens in the remembered folder, but the choice is remembered under AInitialDir,
    // so choosers that share a default also share their last folder.
    PrepareOpenDialog(AFilter, StartFolder(AInitialDir));
    if (!FServices.ExecuteOpenDialog(FOpenDialog))
        return false;
    // APath is written only when the dialog is accepted; on cancel it keeps the caller's value.
    APath = FOpenDialog.FileName;
    RememberFolder(AInitialDir, APath);
    return true;
}

// The save dialog as the chooser set it up, starting where that group of
// choosers was used last.
bool TFormVarnelGenerator::ExecuteSaveDialog() {
    // The default is kept before InitialDir is overwritten, because remembering is keyed on the
    // default and not on the remembered folder.
    const QString DefaultFolder = FSaveDialog.InitialDir;
    FSaveDialog.InitialDir = StartFolder(DefaultFolder);
    if (!FServices.ExecuteSaveDialog(FSaveDialog))
        return false;
    RememberFolder(DefaultFolder, FSaveDialog.FileName);
    return true;
}

QString TFormVarnelGenerator::StartFolder(const QString& ADefaultFolder) const {
    return FRememberedFolders->StartFolder(ADefaultFolder);
}

void TFormVarnelGenerator::RememberFolder(const QString& ADefaultFolder,
                                          const QString& AChosenPath) {
    FRememberedFolders->Remember(ADefaultFolder, AChosenPath);
}
