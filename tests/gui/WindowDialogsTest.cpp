// The badge and About box, the shared file choosers and the top-level
// failure handler, through the scripted UI services.
#include "GuiTestMain.h"
#include "TWindowHarness.h"

#include "app/TClickableLabel.h"
#include "app/TopLevelHandler.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {
// Writes a 40 x 30 PNG of one colour, creating the parent folders. A failure throws, so the test
// stops during setup.
void WritePicture(const QString& APath, const QColor& AColour) {
    QDir().mkpath(QFileInfo(APath).path());
    QImage Picture(40, 30, QImage::Format_RGB32);
    Picture.fill(AColour);
    if (!Picture.save(APath, "PNG"))
        throw std::runtime_error("Cannot write " + APath.toStdString());
}

// A short write counts as a failure, just like a failed open.
void WriteText(const QString& APath, const QByteArray& AText) {
    QDir().mkpath(QFileInfo(APath).path());
    QFile File(APath);
    if (!File.open(QIODevice::WriteOnly) || File.write(AText) != AText.size())
        throw std::runtime_error("Cannot write " + APath.toStdString());
}

// The middle pixel of a single-colour picture keeps its colour after scaling.
QColor CentreColour(const QLabel* AImage) {
    const QImage Picture = AImage->pixmap().toImage();
    return Picture.pixelColor(Picture.width() / 2, Picture.height() / 2);
}

// An object whose event handling fails, as a handler bug would.
class TFailingObject : public QObject {
public:
    // Only QEvent::User throws. Every other event goes to QObject::event, so the object is created
    // and destroyed normally.
    bool event(QEvent* AEvent) override {
        if (AEvent->type() == QEvent::User)
            throw std::runtime_error("Handler broke.");
        return QObject::event(AEvent);
    }
};
} // namespace

class TWindowDialogsTest : public QObject {
    Q_OBJECT
private slots:
    // The expected path is Docs whenever that picture exists and Source otherwise, even when
    // Source has no picture either (row "none").
    void badgePicturePrefersDocsOverSource_data() {
        QTest::addColumn<bool>("InDocs");
        QTest::addColumn<bool>("InSource");
        QTest::addColumn<QString>("ExpectedPath");
        QTest::addColumn<QColor>("ExpectedColour"); // invalid: the image stays empty
        QTest::newRow("none") << false << false << "Source/Varnel_badge.png" << QColor();
        QTest::newRow("source only")
            << false << true << "Source/Varnel_badge.png" << QColor(Qt::red);
        QTest::newRow("docs only") << true << false << "Docs/Varnel_badge.png" << QColor(Qt::blue);
        QTest::newRow("both") << true << true << "Docs/Varnel_badge.png" << QColor(Qt::blue);
    }

    void badgePicturePrefersDocsOverSource() {
        QFETCH(bool, InDocs);
        QFETCH(bool, InSource);
        QFETCH(QString, ExpectedPath);
        QFETCH(QColor, ExpectedColour);
        // The pictures are written in the preparation callback, so they exist before the window is
        // constructed and loads its badge.
        TWindowHarness Harness([&](const QString& AFolder) {
            if (InDocs)
                WritePicture(AFolder + "/Docs/Varnel_badge.png", Qt::blue);
            if (InSource)
                WritePicture(AFolder + "/Source/Varnel_badge.png", Qt::red);
        });
        QCOMPARE(TFormVarnelGenerator::GetBadgeImagePath(), Harness.PathOf(ExpectedPath));
        auto* Badge = Harness.Find<QLabel>("imgPackageBadge");
        // An invalid colour (row "none") requires a null pixmap. Any valid colour requires a
        // loaded one.
        QCOMPARE(Badge->pixmap().isNull(), !ExpectedColour.isValid());
        if (ExpectedColour.isValid()) {
            QCOMPARE(CentreColour(Badge), ExpectedColour);
            // Scaled proportionally into the image: 40 x 30 fills the width.
            QCOMPARE(Badge->pixmap().width(), 167);
        }
    }

    void undecodableBadgeLeavesTheImageEmpty() {
        TWindowHarness Harness([](const QString& AFolder) {
            WriteText(AFolder + "/Docs/Varnel_badge.png", "not a picture");
        });
        QVERIFY(Harness.Find<QLabel>("imgPackageBadge")->pixmap().isNull());
        // One line, the same count a plain start leaves in cancelledChoosersChangeNothing, so the
        // failed decode adds no log entry.
        QCOMPARE(Harness.LogLines().size(), 1);
        // With nullptr this must return without throwing.
        TFormVarnelGenerator::LoadBadgeImage(nullptr); // a missing image is no error
    }

    void badgeClickOpensTheAboutBoxWithItsLink() {
        TWindowHarness Harness([](const QString& AFolder) {
            WritePicture(AFolder + "/Docs/Varnel_badge.png", Qt::blue);
        });
        // Runs inside ExecuteModal while the About box is open, so the test can check its layout
        // and click the link before the call returns.
        Harness.Services.OnModal = [](QDialog& ABox) {
            QCOMPARE(ABox.size(), QSize(400, 526));
            auto* Image = ABox.findChild<QLabel*>("imgAbout");
            QVERIFY(Image);
            // Worked layout: the image spans x 20 to 380 in a 400-wide box, leaving 20 on each
            // side. It ends at y 16 + 426 = 442, and the link starts 12 below at 454. The OK
            // button's right edge, 305 + 75 = 380, lines up with the image.
            QCOMPARE(Image->geometry(), QRect(20, 16, 360, 426));
            QVERIFY(!Image->pixmap().isNull());
            auto* Link = ABox.findChild<TClickableLabel*>("lblAboutLink");
            QVERIFY(Link);
            QCOMPARE(Link->text(), TFormVarnelGenerator::MakerWebAddress);
            QCOMPARE(Link->geometry().topLeft(), QPoint(20, 454));
            QCOMPARE(Link->width(), 360);
            auto* Ok = ABox.findChild<QPushButton*>("btnAboutOK");
            QVERIFY(Ok);
            QCOMPARE(Ok->geometry().topLeft(), QPoint(305, 481));
            QCOMPARE(Ok->width(), 75);
            QVERIFY(Ok->isDefault());
            // This click is what puts MakerWebAddress into OpenedAddresses.
            QTest::mouseClick(Link, Qt::LeftButton);
        };
        auto* Badge = Harness.Find<TClickableLabel>("imgPackageBadge");
        QTest::mouseClick(Badge, Qt::LeftButton);
        QCOMPARE(Harness.Services.ModalDialogs, std::vector<QString>{"About Varnel"});
        QCOMPARE(Harness.Services.OpenedAddresses,
                 std::vector<QString>{TFormVarnelGenerator::MakerWebAddress});
        // Without OnModal the scripted ExecuteModal only records the title. A double-click must
        // open the box at least once more, hence ">= 2" rather than an exact count.
        Harness.Services.OnModal = {};
        QTest::mouseDClick(Badge, Qt::LeftButton);
        QVERIFY(Harness.Services.ModalDialogs.size() >= 2);
    }

    void sourceChooserProposesTheTargetAndStartsInData() {
        TWindowHarness Harness;
        // This old value must be replaced by the proposal, the chosen path plus ".tdf".
        Harness.Find<QLineEdit>("edtOutputFile")->setText("/chosen/before.tdf");
        // The one queued answer makes the open dialog return this path, as if the user had chosen
        // it.
        Harness.Services.FileAnswers = {QStringLiteral("/x/report.pdf")};
        Harness.Find<QPushButton>("btnSelectInput")->click();
        QCOMPARE(Harness.Find<QLineEdit>("edtInputFile")->text(), QStringLiteral("/x/report.pdf"));
        QCOMPARE(Harness.Find<QLineEdit>("edtOutputFile")->text(),
                 QStringLiteral("/x/report.pdf.tdf"));
        QCOMPARE(Harness.Services.OpenDialogs.size(), size_t(1));
        const TFileDialogState& Asked = Harness.Services.OpenDialogs.front();
        QCOMPARE(Asked.Filter, QStringLiteral("All Files (*.*)|*.*"));
        // The dialog starts in the program folder's Data subfolder, and the next check shows the
        // chooser creates it.
        QCOMPARE(Asked.InitialDir, Harness.PathOf("Data"));
        QVERIFY(QFileInfo(Harness.PathOf("Data")).isDir());
    }

    void openDialogIsPreparedAfreshForEveryUse() {
        TWindowHarness Harness;
        // The nullopt cancels the key chooser, so its recorded state is what the window prepared,
        // not what was chosen.
        Harness.Services.FileAnswers = {QStringLiteral("/x/meta.json"), std::nullopt};
        Harness.Find<QPushButton>("btnSelectMetadata")->click();
        Harness.Find<QPushButton>("btnSelectDecryptCert")->click();
        QCOMPARE(Harness.Services.OpenDialogs.size(), size_t(2));
        const TFileDialogState& Key = Harness.Services.OpenDialogs[1];
        // FileName and DefaultExt are empty although the metadata chooser has just returned a
        // file, so each open dialog starts from a fresh state.
        QCOMPARE(Key.FileName, QString());
        QCOMPARE(Key.DefaultExt, QString());
        QCOMPARE(Key.InitialDir, Harness.PathOf("Certificates"));
        QCOMPARE(Key.Filter, QStringLiteral("Private Key or Identity Bundle "
                                            "(*.pem;*.p12;*.pfx;*.key)|*.pem;*.p12;*.pfx;*.key"));
        QCOMPARE(Harness.Find<QLineEdit>("edtMetadataFile")->text(),
                 QStringLiteral("/x/meta.json"));
        QCOMPARE(Harness.Find<QLineEdit>("edtDecryptCertPath")->text(), QString());
    }

    // Each row's tag is a button name and its value the field that button fills. The test finds
    // the button through QTest::currentDataTag().
    void cancelledChoosersChangeNothing_data() {
        QTest::addColumn<QString>("Field");
        QTest::newRow("btnSelectInput") << "edtInputFile";
        QTest::newRow("btnSelectOutput") << "edtOutputFile";
        QTest::newRow("btnSelectMetadata") << "edtMetadataFile";
        QTest::newRow("btnSelectDecryptInput") << "edtDecryptInput";
        QTest::newRow("btnSelectDecryptOutput") << "edtDecryptOutput";
        QTest::newRow("btnSelectDecryptCert") << "edtDecryptCertPath";
    }

    void cancelledChoosersChangeNothing() {
        QFETCH(QString, Field);
        TWindowHarness Harness;
        // The proposals of the source and container choosers must not appear either.
        Harness.Find<QLineEdit>("edtOutputFile")->setText("kept too");
        Harness.Find<QLineEdit>("edtDecryptOutput")->setText("kept too");
        Harness.Find<QLineEdit>(Field)->setText("kept");
        // FileAnswers is empty, so the single dialog answers as cancelled.
        Harness.Find<QPushButton>(QTest::currentDataTag())->click();
        // Exactly one dialog opens, an open or a save dialog depending on the button.
        QCOMPARE(Harness.Services.OpenDialogs.size() + Harness.Services.SaveDialogs.size(),
                 size_t(1));
        QCOMPARE(Harness.Find<QLineEdit>(Field)->text(), QStringLiteral("kept"));
        // Only the start-up line is in the log: a cancel logs nothing.
        QCOMPARE(Harness.LogLines().size(), 1);
    }

    void saveDialogKeepsItsLastChoice() {
        TWindowHarness Harness;
        Harness.Services.FileAnswers = {QStringLiteral("/x/out.tdf"), std::nullopt};
        Harness.Find<QPushButton>("btnSelectOutput")->click();
        Harness.Find<QPushButton>("btnSelectDecryptOutput")->click();
        QCOMPARE(Harness.Find<QLineEdit>("edtOutputFile")->text(), QStringLiteral("/x/out.tdf"));
        const auto& Saves = Harness.Services.SaveDialogs;
        QCOMPARE(Saves.size(), size_t(2));
        QCOMPARE(Saves[0].Filter, QStringLiteral("Varnel Container (*.tdf)|*.tdf"));
        QCOMPARE(Saves[0].DefaultExt, QStringLiteral("tdf"));
        QCOMPARE(Saves[0].InitialDir, Harness.PathOf("Data"));
        QCOMPARE(Saves[1].Filter, QStringLiteral("All Restored Plaintext Files (*.*)|*.*"));
        QCOMPARE(Saves[1].DefaultExt, QString());
        // The decrypt-output dialog starts with the container path chosen in the earlier save, so
        // save dialogs keep their last choice, unlike the open dialog.
        QCOMPARE(Saves[1].FileName, QStringLiteral("/x/out.tdf"));
    }

    // Only the last extension of the file name is replaced by ".decrypted", or the suffix is
    // appended when there is none. For example, "/x/report.pdf.tdf" loses ".tdf" and becomes
    // "/x/report.pdf.decrypted". A dot in a folder name does not count.
    void containerChooserProposesThePlaintextPath_data() {
        QTest::addColumn<QString>("Container");
        QTest::addColumn<QString>("Proposed");
        QTest::newRow("extension replaced") << "/x/report.pdf.tdf"
                                            << "/x/report.pdf.decrypted";
        QTest::newRow("no extension") << "/x/report"
                                      << "/x/report.decrypted";
        QTest::newRow("dot only in folder") << "/x.y/report"
                                            << "/x.y/report.decrypted";
    }

    void containerChooserProposesThePlaintextPath() {
        QFETCH(QString, Container);
        QFETCH(QString, Proposed);
        TWindowHarness Harness;
        Harness.Services.FileAnswers = {Container};
        Harness.Find<QPushButton>("btnSelectDecryptInput")->click();
        QCOMPARE(Harness.Services.OpenDialogs.front().Filter,
                 QStringLiteral("Varnel (*.tdf)|*.tdf"));
        QCOMPARE(Harness.Find<QLineEdit>("edtDecryptInput")->text(), Container);
        QCOMPARE(Harness.Find<QLineEdit>("edtDecryptOutput")->text(), Proposed);
    }

    // Choosing a key file switches to certificate unwrapping but keeps the typed password.
    void keyChooserSetsOnlyTheKeyPath() {
        TWindowHarness Harness;
        Harness.Find<QLineEdit>("edtCertKeyPassword")->setText("typed");
        Harness.Services.FileAnswers = {QStringLiteral("/keys/alice.p12")};
        Harness.Find<QPushButton>("btnSelectDecryptCert")->click();
        QCOMPARE(Harness.Find<QLineEdit>("edtDecryptCertPath")->text(),
                 QStringLiteral("/keys/alice.p12"));
        QCOMPARE(Harness.Find<QLineEdit>("edtCertKeyPassword")->text(), QStringLiteral("typed"));
        QVERIFY(Harness.Find<QRadioButton>("rbUnwrapCert")->isChecked());
    }

    void choosingAMatchingKeyTakesItsPath() {
        TWindowHarness Harness;
        Harness.Find<QLineEdit>("edtCertKeyPassword")->setText("old");
        auto* Keys = Harness.Find<QListWidget>("lstDecryptMatchingKeys");
        Keys->addItems({"/keys/alice.pem", "/keys/bob.pem"});
        // Clicks the centre of the second item's rectangle in the viewport, selecting
        // "/keys/bob.pem".
        QTest::mouseClick(Keys->viewport(), Qt::LeftButton, {},
                          Keys->visualItemRect(Keys->item(1)).center());
        QVERIFY(Harness.Find<QRadioButton>("rbUnwrapCert")->isChecked());
        QCOMPARE(Harness.Find<QLineEdit>("edtDecryptCertPath")->text(),
                 QStringLiteral("/keys/bob.pem"));
        // Unlike the file chooser, a pick from the list clears the password. The passphrase field
        // is disabled because certificate mode is on.
        QCOMPARE(Harness.Find<QLineEdit>("edtCertKeyPassword")->text(), QString());
        QVERIFY(!Harness.Find<QLineEdit>("edtDecryptPassValue")->isEnabled());
    }

    void clearMetadataEmptiesTheField() {
        TWindowHarness Harness;
        Harness.Find<QLineEdit>("edtMetadataFile")->setText("/x/meta.json");
        Harness.Find<QPushButton>("btnClearMetadata")->click();
        QCOMPARE(Harness.Find<QLineEdit>("edtMetadataFile")->text(), QString());
    }

    // A file named Certificates makes folder creation at start fail with "Not a directory". The
    // error is shown exactly once, the rest of start-up is skipped, and the window is still shown.
    void startUpFailureIsShownAndTheRestIsSkipped() {
        TWindowHarness Harness([](const QString& AFolder) {
            WriteText(AFolder + "/Certificates", "a file where the folder belongs");
        });
        QCOMPARE(Harness.Services.Messages.size(), size_t(1));
        const TShownMessage& Shown = Harness.Services.Messages.front();
        QCOMPARE(Shown.Kind, QStringLiteral("error"));
        QCOMPARE(Shown.Text, QStringLiteral("Cannot create folder \"%1\": Not a directory")
                                 .arg(Harness.PathOf("Certificates")));
        QVERIFY(Harness.LogLines().isEmpty()); // "Varnel UI initialized." was skipped
        QVERIFY(Harness.Window().isVisible());
    }

    // A file at Data makes the input chooser fail before any dialog opens. The error is shown, the
    // typed input is untouched, and the log's clear button still works afterwards.
    void failingHandlerIsShownAndTheWindowStaysUsable() {
        TWindowHarness Harness([](const QString& AFolder) {
            WriteText(AFolder + "/Data", "a file where the folder belongs");
        });
        Harness.Find<QLineEdit>("edtInputFile")->setText("/x/typed.txt");
        Harness.Find<QPushButton>("btnSelectInput")->click();
        QCOMPARE(Harness.Services.Messages,
                 (std::vector<TShownMessage>{
                     {"error", QStringLiteral("Cannot create folder \"%1\": Not a directory")
                                   .arg(Harness.PathOf("Data"))}}));
        QVERIFY(Harness.Services.OpenDialogs.empty());
        QVERIFY(Harness.Window().isVisible());
        QCOMPARE(Harness.Find<QLineEdit>("edtInputFile")->text(), QStringLiteral("/x/typed.txt"));
        Harness.Find<QPushButton>("btnClearEncryptLog")->click();
        QVERIFY(Harness.LogLines().isEmpty());
    }

    void applicationShowsFailuresThatEscapeAnEventHandler() {
        auto* Application = dynamic_cast<TVarnelApplication*>(QCoreApplication::instance());
        QVERIFY(Application);
        TScriptedUIServices Services;
        // Points the application's failure handling at a local scripted instance, so the shown
        // error can be read back.
        Application->SetServices(&Services);
        TFailingObject Failing;
        QEvent Broken(QEvent::User);
        // sendEvent delivers at once, so the exception thrown by TFailingObject has been handled
        // and shown before the services are reset.
        QCoreApplication::sendEvent(&Failing, &Broken);
        // Reset before Services goes out of scope.
        Application->SetServices(nullptr);
        QCOMPARE(Services.Messages, (std::vector<TShownMessage>{{"error", "Handler broke."}}));
    }
};

VARNEL_GUI_TEST(TWindowDialogsTest);

#include "WindowDialogsTest.moc"
