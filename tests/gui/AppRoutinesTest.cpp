// The window unit's routines: folders beside the program, dialog filters and
// the font fallbacks.
#include "GuiTestMain.h"

#include "app/AppFolders.h"
#include "app/FileFilter.h"
#include "app/UiFonts.h"
#include "platform/Error.h"
#include "platform/ProgramFolder.h"
#include "support/EvenAdvance.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFontInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace fs = std::filesystem;

// Each test runs in a new temporary directory set as the program folder, so the folder routines
// create and resolve everything under it.
class TAppRoutinesTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        FFolderHolder = std::make_unique<QTemporaryDir>();
        QVERIFY(FFolder().isValid());
        SetProgramFolderForTesting(FFolder().path().toStdString());
    }
    void cleanup() {
        // The program folder is reset before the directory is deleted, so no later test resolves
        // paths into a removed folder.
        SetProgramFolderForTesting({});
        FFolderHolder.reset();
    }

    void ensureAppFolderCreatesMissingParentsAndNormalises() {
        // "." and ".." are resolved, giving Deep/Leaf, and the missing parent Deep is created too.
        // Data and Certificates are named folders directly under the program folder.
        const fs::path Folder = EnsureAppFolder("Deep/./Nested/../Leaf");
        QCOMPARE(QString::fromStdString(Folder.string()), FFolder().filePath("Deep/Leaf"));
        QVERIFY(fs::is_directory(Folder));
        QCOMPARE(GetDataFolder(), fs::path(FFolder().filePath("Data").toStdString()));
        QCOMPARE(GetCertificatesFolder(),
                 fs::path(FFolder().filePath("Certificates").toStdString()));
    }

    void ensureAppFolderRecreatesADeletedFolder() {
        const fs::path Data = GetDataFolder();
        // Every call to GetDataFolder makes sure the folder exists, so a folder deleted between
        // calls comes back.
        fs::remove(Data);
        QVERIFY(!fs::exists(Data));
        QCOMPARE(GetDataFolder(), Data);
        QVERIFY(fs::is_directory(Data));
    }

    void ensureAppFolderReportsWhatStandsInTheWay() {
        // An empty file takes the folder's path. The message gives that path together with the
        // system's reason.
        QFile Blocker(FFolder().filePath("Data"));
        QVERIFY(Blocker.open(QIODevice::WriteOnly));
        Blocker.close();
        // A file named Data must not pass for the folder.
        QCOMPARE(QString::fromStdString(ThrownMessage([] { GetDataFolder(); })),
                 QStringLiteral("Cannot create folder \"%1\": Not a directory")
                     .arg(FFolder().filePath("Data")));
    }

    void dialogFiltersBecomeQtNameFilters_data() {
        QTest::addColumn<QString>("Filter");
        QTest::addColumn<QStringList>("Expected");
        // Filters are description|patterns pairs. "*.*" becomes "*", semicolons become spaces, and
        // a description with no bracketed patterns gets them appended. A description with no
        // patterns after it is dropped.
        QTest::newRow("everything") << "All Files (*.*)|*.*" << QStringList{"All Files (*)"};
        QTest::newRow("one pattern") << "Varnel (*.tdf)|*.tdf" << QStringList{"Varnel (*.tdf)"};
        QTest::newRow("several patterns")
            << "X.509 Public Certificates (*.pem;*.crt;*.cer)|*.pem;*.crt;*.cer"
            << QStringList{"X.509 Public Certificates (*.pem *.crt *.cer)"};
        QTest::newRow("description without patterns")
            << "Keys|*.key" << QStringList{"Keys (*.key)"};
        QTest::newRow("two pairs") << "Varnel (*.tdf)|*.tdf|All Files (*.*)|*.*"
                                   << QStringList{"Varnel (*.tdf)", "All Files (*)"};
        QTest::newRow("dangling description") << "Lonely" << QStringList{};
    }

    void dialogFiltersBecomeQtNameFilters() {
        QFETCH(QString, Filter);
        QFETCH(QStringList, Expected);
        QCOMPARE(ToQtNameFilters(Filter), Expected);
    }

    void fontsAskForTheirFamilyAndFallBack() {
        // The size argument is in pixels. The first family is the one asked for, while QFontInfo
        // reports the family actually resolved, which must not be empty.
        const QFont Interface = InterfaceFont(12);
        QCOMPARE(Interface.families().constFirst(), QStringLiteral("Segoe UI"));
        QCOMPARE(Interface.pixelSize(), 12);
        const QFont Mono = MonospaceFont(12);
        QCOMPARE(Mono.families().constFirst(), QStringLiteral("Consolas"));
        QVERIFY(AdvancesEvenly(Mono)); // whatever stands in is monospace
        QVERIFY(!QFontInfo(Interface).family().isEmpty());
    }

private:
    const QTemporaryDir& FFolder() const { return *FFolderHolder; }
    std::unique_ptr<QTemporaryDir> FFolderHolder; // a fresh program folder per test
};

VARNEL_GUI_TEST(TAppRoutinesTest);

#include "AppRoutinesTest.moc"
