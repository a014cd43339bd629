// "varnel-gui FILE": the named file is taken exactly as the matching chooser
// would take it, compared control by control with a window that chose the
// same file through its button.
#include "GuiTestMain.h"
#include "TWindowHarness.h"
#include "WiringSupport.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Everything the choosers and the inspection may change, as text.
QStringList WindowState(const TWindowHarness& AHarness) {
    const TFormVarnelGenerator& W = AHarness.Window();
    return QStringList{
               "tab=" + W.pcMain->currentWidget()->objectName(),
               "input=" + W.edtInputFile->text(),
               "output=" + W.edtOutputFile->text(),
               "container=" + W.edtDecryptInput->text(),
               "restored=" + W.edtDecryptOutput->text(),
               "key=" + W.edtDecryptCertPath->text(),
               QStringLiteral("certSelected=%1").arg(W.rbUnwrapCert->isChecked()),
               "matching=" + ItemTexts(W.lstDecryptMatchingKeys).join(u';'),
               "current=" + (W.lstDecryptMatchingKeys->currentItem()
                                 ? W.lstDecryptMatchingKeys->currentItem()->text()
                                 : QString()),
           } +
           LogTexts(AHarness);
}

} // namespace

class TOpenAtStartTest : public QObject {
    Q_OBJECT
private slots:
    void TakenAsTheChooserWould_data();
    void TakenAsTheChooserWould();
    void RelativePathIsTakenFromTheCurrentFolder();
};

void TOpenAtStartTest::TakenAsTheChooserWould_data() {
    QTest::addColumn<QString>("Name");    // the file named on the command line
    QTest::addColumn<bool>("WithKey");    // a container with a matching key in "Certificates"
    QTest::addColumn<QString>("Tab");     // the tab it opens on
    QTest::addColumn<QString>("Chooser"); // the button that would choose it
    QTest::newRow("password container") << "report.txt.tdf" << false << "tsDecrypt"
                                        << "btnSelectDecryptInput";
    QTest::newRow("container with a local key") << "report.txt.tdf" << true << "tsDecrypt"
                                                << "btnSelectDecryptInput";
    QTest::newRow("extension in capitals") << "REPORT.TDF" << false << "tsDecrypt"
                                           << "btnSelectDecryptInput";
    QTest::newRow("any other file") << "report.txt" << false << "tsEncrypt"
                                    << "btnSelectInput";
    QTest::newRow("a name that only contains .tdf") << "report.tdf.txt" << false << "tsEncrypt"
                                                    << "btnSelectInput";
}

void TOpenAtStartTest::TakenAsTheChooserWould() {
    QFETCH(QString, Name);
    QFETCH(bool, WithKey);
    QFETCH(QString, Tab);
    QFETCH(QString, Chooser);
    const TTestIdentity Alice = NewIdentity("alice", 0);
    // The file is made once and copied into both program folders, so both
    // windows see the same container (object id and all).
    QTemporaryDir Source;
    QVERIFY(Source.isValid());
    const QString Plain = WriteText(Source.filePath("report.txt"), "the protected text\n");
    std::vector<const TTestIdentity*> Recipients;
    if (WithKey)
        Recipients.push_back(&Alice);
    if (Name.endsWith(".tdf", Qt::CaseInsensitive))
        MakeContainer(Source.filePath(Name), Plain, "secret", Recipients);
    else if (Name != "report.txt")
        WriteText(Source.filePath(Name), "plain\n");
    const auto Prepare = [&](const QString& AFolder) {
        QDir().mkpath(AFolder + "/Certificates");
        if (WithKey)
            WriteIdentity(Alice, AFolder + "/Certificates", "alice");
        QFile::copy(Source.filePath(Name), AFolder + "/" + Name);
    };

    TWindowHarness Named(Prepare);
    const QString Path = Named.PathOf(Name);
    Named.Window().OpenFileAtStart(Path);
    QCOMPARE(Named.Window().pcMain->currentWidget()->objectName(), Tab);
    QStringList NamedState = WindowState(Named);
    // The opened file is named in the state, so both windows must name the same path.
    NamedState.replaceInStrings(Named.Folder(), QStringLiteral("<folder>"));

    TWindowHarness Chosen(Prepare);
    Chosen.Window().pcMain->setCurrentWidget(Tab == "tsDecrypt" ? Chosen.Window().tsDecrypt
                                                                : Chosen.Window().tsEncrypt);
    Chosen.Services.FileAnswers = {Chosen.PathOf(Name)};
    Chosen.Find<QPushButton>(Chooser)->click();
    QStringList ChosenState = WindowState(Chosen);
    ChosenState.replaceInStrings(Chosen.Folder(), QStringLiteral("<folder>"));

    QCOMPARE(NamedState, ChosenState);
    // No dialog was needed to take the named file.
    QVERIFY(Named.Services.OpenDialogs.empty());
    QVERIFY(Named.Services.Messages.empty());
}

void TOpenAtStartTest::RelativePathIsTakenFromTheCurrentFolder() {
    TWindowHarness Harness([](const QString& AFolder) {
        QDir().mkpath(AFolder + "/sub");
        MakeContainer(AFolder + "/sub/report.txt.tdf", WriteText(AFolder + "/report.txt", "text\n"),
                      "secret", {});
    });
    const QString Previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(Harness.PathOf("sub")));
    Harness.Window().OpenFileAtStart(QStringLiteral("../sub/./report.txt.tdf"));
    QDir::setCurrent(Previous);
    QCOMPARE(Harness.Window().edtDecryptInput->text(), Harness.PathOf("sub/report.txt.tdf"));
    QCOMPARE(Harness.Window().edtDecryptOutput->text(), Harness.PathOf("sub/report.txt.decrypted"));
    QVERIFY(LogTexts(Harness).contains(
        QStringLiteral("Password access detected; enter the passphrase to decrypt.")));
}

VARNEL_GUI_TEST(TOpenAtStartTest);
#include "OpenAtStartTest.moc"
