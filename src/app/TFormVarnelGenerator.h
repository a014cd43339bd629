#pragma once

#include "app/IUIServices.h"
#include "crypto/TOpenSSLCert.h"

#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QAbstractButton;
class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QMimeData;
class QResizeEvent;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTextEdit;
class QToolButton;
class TClickableLabel;
class TMarkdownRenderer;
class TRememberedFolders;
class TRunPanel;
struct TDecryptResult;
struct TInspectionFindings;
struct TRecipientKeyAccess;
class TVarnelManifest;

// The program's one window: the Encrypt, Decrypt, Test & Debug (hidden) and
// Documentation tabs above the activity log. Every control carries its name
// as its Qt object name. All user interaction beyond the controls goes
// through the UI services it receives.
class TFormVarnelGenerator : public QWidget {
public:
    // Builds every control, then runs the start-up sequence (FormCreate); a
    // start-up failure is shown by the top-level handler and the window opens
    // with what was done so far.
    explicit TFormVarnelGenerator(IUIServices& AServices, QWidget* AParent = nullptr);
    ~TFormVarnelGenerator() override;

    // Appends "hh:mm:ss | AText" to the activity log.
    void LogMessage(const QString& AText);

    // The file a user hands over by dropping it or naming it at start: a
    // container is selected and inspected on the Decrypt tab, any other file
    // fills the Encrypt tab.
    void OpenFileByType(const QString& APath);
    // "varnel-gui FILE": OpenFileByType on the path made absolute from the
    // current folder, under the top-level handler.
    void OpenFileAtStart(const QString& APath);

    static QString GetBadgeImagePath();
    static void LoadBadgeImage(QLabel* AImage);
    static const QString MakerWebAddress;

protected:
    // Closing while an action runs asks whether to cancel it first.
    void closeEvent(QCloseEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    // Files dropped on the window (FileDrops.cpp).
    void dragEnterEvent(QDragEnterEvent* AEvent) override;
    void dropEvent(QDropEvent* AEvent) override;

private:
    // Start-up and shared window behaviour.
    void FormCreate();
    void FormDestroy();
    void BuildWindow();
    void ApplyWindowFonts();
    void ConnectSharedHandlers();
    void CheckDataCategory(const QString& ACategory);
    void KeepHiddenTabsAway(int AIndex);
    void ScanCertificatesFolder();
    void LoadDocumentation();
    void btnClearLogClick();
    void imgPackageBadgeDblClick();
    void AboutLinkClick();
    void TogglePasswordVisibility(QLineEdit* AEdit, QPushButton* AButton);
    void UpdateEncryptModeControls();
    void UpdateDecryptModeControls();
    void PrepareOpenDialog(const QString& AFilter, const QString& AInitialDir);
    bool ExecuteOpenDialog(const QString& AFilter, const QString& AInitialDir, QString& APath);
    // Attaches a handler to a button's click, under the top-level handler.
    void OnClick(QAbstractButton* AButton, void (TFormVarnelGenerator::*AHandler)());
    void RunGuarded(const std::function<void()>& AAction);
    // Long actions off the user-interface thread: while one runs, the controls
    // that would start another are held back.
    void SetRunStartersEnabled(bool AEnabled);
    void PlaceRunPanel();
    // The folder a file dialog starts in: the one used last for choosers that
    // start in ADefaultFolder, or ADefaultFolder on the very first use.
    QString StartFolder(const QString& ADefaultFolder) const;
    void RememberFolder(const QString& ADefaultFolder, const QString& AChosenPath);
    bool ExecuteSaveDialog();

    // Encrypt tab.
    QWidget* BuildEncryptTab();
    QWidget* BuildPackageFileRows();
    QGroupBox* BuildSenderIdentityGroup();
    QGroupBox* BuildAccessMethodGroup();
    QGroupBox* BuildSecurityLabelGroup();
    void ConnectEncryptHandlers();
    void btnSelectInputClick();
    void UseSourceFile(const QString& APath);
    void btnSelectOutputClick();
    void btnSelectMetadataClick();
    void btnClearMetadataClick();
    void btnGenerateClick();
    void btnAddCertClick();
    void btnSelectSenderCertClick();
    void edtRecipientFilterChange();
    void lstCertificatesClickCheck(QListWidgetItem* AItem);

    // Decrypt tab.
    QWidget* BuildDecryptTab();
    QGroupBox* BuildUnwrapKeyGroup();
    void ConnectDecryptHandlers();
    void btnSelectDecryptInputClick();
    void UseContainerFile(const QString& APath);
    void btnSelectDecryptOutputClick();
    void btnSelectDecryptCertClick();
    void lstDecryptMatchingKeysClick();
    void InspectDecryptContainer();
    void btnDecryptExecuteClick();

    // --- Encrypt, Decrypt and recipient wiring.
    // Recipients and the sender identity (Recipients.cpp).
    void AddRecipientCertificate(std::unique_ptr<TOpenSSLCert> ACert, const QString& ASourceFile,
                                 bool AChecked);
    void RefreshRecipientList();
    bool IsRecipientChecked(const TOpenSSLCert& ACert) const;
    int CountCheckedRecipients() const;
    std::vector<const TOpenSSLCert*> GatherSelectedRecipients() const;
    std::unique_ptr<TOpenSSLCert> LoadIdentityWithPrompt(const QString& AFileName,
                                                         const QString& APassword,
                                                         const QString& ARole,
                                                         QString& AUsedPassword);
    bool PromptForKeyPassword(const QString& ACaption, const QString& AFileName,
                              QString& APassword);
    void LoadSenderIdentity(const QString& AFileName);
    // An input check that failed before an action: logged, then shown.
    void WarnUser(const QString& AText);
    // Encrypt tab (EncryptTab.cpp).
    QString FindEncryptInputProblem() const;
    QString GetSelectedDataCategories() const;
    void CreateContainer();
    // Decrypt tab (DecryptTab.cpp, ContainerInspection.cpp).
    bool FindLocalIdentityForKid(const QString& AKid, QString& APath);
    void NoteKeyAccessEntry(const TRecipientKeyAccess& AEntry, TInspectionFindings& AFindings);
    void ApplyInspectionFindings(const TInspectionFindings& AFindings);
    void AddMatchingKey(const QString& APath);
    void SelectMatchingKey(const QString& APath);
    void LogLabelAndSigner(const TVarnelManifest& AManifest, const std::string& AManifestText);
    // Asks whether to go on when the chosen container's signer is not trusted.
    bool ConfirmUntrustedSigner();
    void RestorePlaintext();
    // After a successful decryption: what the user is told.
    void ReportRestoredPlaintext(const QString& AOutputPath, const TDecryptResult& AResult);
    // Identities made in the window (NewIdentity.cpp).
    QToolButton* BuildIdentityMenu();
    void actNewIdentityClick();
    void actExportCertificateClick();
    void ExportCertificate(const QString& ACertificateFile);
    // Files dropped on the window (FileDrops.cpp).
    QStringList DroppedFiles(const QMimeData* AData) const;
    // --- End of Encrypt, Decrypt and recipient wiring.

    // Test & Debug tab.
    QWidget* BuildTestingTab();
    QWidget* BuildAESGCMPage();
    QWidget* BuildHashPage();
    QWidget* BuildHKDFPage();
    QWidget* BuildKeyWrapPage();
    void ConnectTestingHandlers();
    void btnRunTestsClick();
    void btnRunValidationTestsClick();
    void btnAESGCMEncryptClick();
    void btnAESGCMDecryptClick();
    void btnHashCalcClick();
    void btnHMACCalcClick();
    void btnHKDFCalcClick();
    void btnSegmentIVCalcClick();
    void btnKeyWrapClick();
    void btnKeyUnwrapClick();
    // --- Test & Debug wiring.
    // One workbench action: AAction reads its fields, runs the operation,
    // writes its outputs and answers its log lines; any failure is logged
    // after AFailurePrefix and shown in an error box instead.
    void RunWorkbenchAction(const QString& AFailurePrefix,
                            const std::function<QStringList()>& AAction);
    // Log lines of the core's diagnostic runs, time-stamped by LogMessage.
    void LogCoreLine(const std::string& ALine);
    // --- End of Test & Debug wiring.

    // Documentation tab.
    QWidget* BuildDocumentationTab();
    QTextEdit* MakeDocumentView(const QString& AName);

    IUIServices& FServices;

    // Window state beyond the controls. Recipients and the sender identity
    // are owned here for the window's whole life.
    std::vector<std::unique_ptr<TOpenSSLCert>> FSelectedCerts;
    std::map<std::string, bool> FCheckedRecipientKids; // kid -> checked, exact kid text
    std::unique_ptr<TOpenSSLCert> FSenderCert;
    // Each renderer holds its view's link list (the user manual's and the
    // manifest document's) and lives as long as its view.
    TMarkdownRenderer* FUserManualRenderer = nullptr;
    TMarkdownRenderer* FManifestRenderer = nullptr;

    // The shared file dialogs: the open dialog is prepared before every use,
    // the save dialog keeps its last state (including the last chosen name).
    TFileDialogState FOpenDialog;
    TFileDialogState FSaveDialog;

    int FLastMainTab = 0; // where keyboard tab switching came from
    std::unique_ptr<TRememberedFolders> FRememberedFolders;
    bool FCloseWhenIdle = false; // the user closed the window during a run

public: // the controls, named as the user guide and the GUI tests know them
    QTabWidget* pcMain = nullptr;
    QPlainTextEdit* memLog = nullptr;
    TRunPanel* pnlRun = nullptr;
    QToolButton* btnIdentityMenu = nullptr;
    QWidget* tsEncrypt = nullptr;
    QWidget* tsDecrypt = nullptr;
    QWidget* tsTesting = nullptr;
    QWidget* tsDocumentation = nullptr;

    QGroupBox* grpEncrypt = nullptr;
    QLabel* lblInput = nullptr;
    QLineEdit* edtInputFile = nullptr;
    QPushButton* btnSelectInput = nullptr;
    QLabel* lblOutput = nullptr;
    QLineEdit* edtOutputFile = nullptr;
    QPushButton* btnSelectOutput = nullptr;
    QLabel* lblMetadata = nullptr;
    QLineEdit* edtMetadataFile = nullptr;
    QPushButton* btnSelectMetadata = nullptr;
    QPushButton* btnClearMetadata = nullptr;
    TClickableLabel* imgPackageBadge = nullptr;
    QGroupBox* grpSenderIdentity = nullptr;
    QLineEdit* edtSenderCertPath = nullptr;
    QPushButton* btnSelectSenderCert = nullptr;
    QLineEdit* edtSenderKeyPassword = nullptr;
    QPushButton* btnToggleSenderKeyPassword = nullptr;
    QGroupBox* grpAuthMode = nullptr;
    QCheckBox* rbModeCert = nullptr;
    QPushButton* btnAddCert = nullptr;
    QLabel* lblRecipientFilter = nullptr;
    QLineEdit* edtRecipientFilter = nullptr;
    QListWidget* lstCertificates = nullptr;
    QCheckBox* rbModePass = nullptr;
    QLineEdit* edtPasswordValue = nullptr;
    QPushButton* btnTogglePasswordValue = nullptr;
    QGroupBox* grpAssertions = nullptr;
    QLabel* lblClass = nullptr;
    QComboBox* cbClassification = nullptr;
    QLabel* lblOriginator = nullptr;
    QComboBox* cbOriginator = nullptr;
    QLabel* lblReleasability = nullptr;
    QLineEdit* edtReleasability = nullptr;
    QLabel* lblCategory = nullptr;
    QListWidget* lstDataCategories = nullptr;
    QPushButton* btnGenerate = nullptr;
    QPushButton* btnClearEncryptLog = nullptr;

    QGroupBox* grpDecrypt = nullptr;
    QLabel* lblTargetTDF = nullptr;
    QLineEdit* edtDecryptInput = nullptr;
    QPushButton* btnSelectDecryptInput = nullptr;
    QLabel* lblDecryptOut = nullptr;
    QLineEdit* edtDecryptOutput = nullptr;
    QPushButton* btnSelectDecryptOutput = nullptr;
    QGroupBox* grpUnwrapKey = nullptr;
    QRadioButton* rbUnwrapCert = nullptr;
    QLineEdit* edtDecryptCertPath = nullptr;
    QPushButton* btnSelectDecryptCert = nullptr;
    QLineEdit* edtCertKeyPassword = nullptr;
    QPushButton* btnToggleCertKeyPassword = nullptr;
    QListWidget* lstDecryptMatchingKeys = nullptr;
    QRadioButton* rbUnwrapPass = nullptr;
    QLineEdit* edtDecryptPassValue = nullptr;
    QPushButton* btnToggleDecryptPassValue = nullptr;
    QPushButton* btnDecryptExecute = nullptr;
    QPushButton* btnClearDecryptLog = nullptr;

    QPushButton* btnRunTests = nullptr;
    QPushButton* btnRunValidationTests = nullptr;
    QPushButton* btnClearLog = nullptr;
    QTabWidget* pcTestFunctions = nullptr;
    QLineEdit* edtAESKeyHex = nullptr;
    QLineEdit* edtAESIVHex = nullptr;
    QLineEdit* edtAESAADHex = nullptr;
    QLineEdit* edtAESPlaintextHex = nullptr;
    QLineEdit* edtAESCiphertextHex = nullptr;
    QLineEdit* edtAESTagHex = nullptr;
    QPushButton* btnAESGCMEncrypt = nullptr;
    QPushButton* btnAESGCMDecrypt = nullptr;
    QLineEdit* edtHashInputHex = nullptr;
    QLineEdit* edtHashOutputHex = nullptr;
    QPushButton* btnHashCalc = nullptr;
    QLineEdit* edtHMACKeyHex = nullptr;
    QLineEdit* edtHMACDataHex = nullptr;
    QLineEdit* edtHMACOutputHex = nullptr;
    QPushButton* btnHMACCalc = nullptr;
    QLineEdit* edtHKDFDEKHex = nullptr;
    QLineEdit* edtHKDFIVHex = nullptr;
    QLineEdit* edtHKDFIndex = nullptr;
    QLineEdit* edtHKDFOutputHex = nullptr;
    QLineEdit* edtSegmentIVOutputHex = nullptr;
    QPushButton* btnHKDFCalc = nullptr;
    QPushButton* btnSegmentIVCalc = nullptr;
    QLineEdit* edtWrapKEKHex = nullptr;
    QLineEdit* edtWrapDEKHex = nullptr;
    QLineEdit* edtWrappedKeyHex = nullptr;
    QPushButton* btnKeyWrap = nullptr;
    QPushButton* btnKeyUnwrap = nullptr;

    QTabWidget* pcDocs = nullptr;
    QWidget* tsDocManual = nullptr;
    QWidget* tsDocManifest = nullptr;
    QTextEdit* reUserManual = nullptr;
    QTextEdit* reManifestDoc = nullptr;
};
