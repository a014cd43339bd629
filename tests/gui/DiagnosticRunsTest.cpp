// "Run Validation Tests" and "Run Smoke Tests": each run replaces the log
// with its own time-stamped report; a failure the self-test cannot catch
// reaches the top-level error box.
#include "GuiTestMain.h"
#include "TWindowHarness.h"

#include "platform/Clock.h"
#include "support/SelfTestLines.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>

namespace {
// Prefix shared by every line of the AES-256-GCM known-answer block.
const QString GcmPrefix = "AES-256-GCM known-answer: ";
// The key, IV and plaintext are hex strings of zeros, 64, 24 and 32 characters long, that is 32,
// 12 and 16 bytes; this block is common to both runs.
const QStringList KnownAnswerLines = {
    GcmPrefix + "input key=" + QString(64, u'0'),
    GcmPrefix + "input iv=" + QString(24, u'0'),
    GcmPrefix + "input aad=(empty)",
    GcmPrefix + "input plaintext=" + QString(32, u'0'),
    GcmPrefix + "result ciphertext=CEA7403D4D606B6E074EC5D3BAF39D18",
    GcmPrefix + "result tag=D0D1C8A799996BF0265B98B5D48AB919",
    GcmPrefix + "expected ciphertext=CEA7403D4D606B6E074EC5D3BAF39D18",
    GcmPrefix + "expected tag=D0D1C8A799996BF0265B98B5D48AB919",
    GcmPrefix + "encrypt vector ok",
    GcmPrefix + "decrypt result plaintext=" + QString(32, u'0'),
    GcmPrefix + "decrypt vector ok"};

// 6 vector lines, 11 known-answer lines and a closing line give 18, a count the validation test
// asserts.
const QStringList ValidationLines =
    QStringList{"SHA-256 vector: ok",    "HMAC-SHA256 vector: ok",  "HKDF segment key vector: ok",
                "Segment IV vector: ok", "AES key wrap vector: ok", "AES key unwrap vector: ok"} +
    KnownAnswerLines + QStringList{"Validation tests completed: ok"};

// The smoke report is the known-answer block followed by the container self-test lines; the size
// check of 20 holds only if those add nine.
QStringList WithContainerLines(QStringList ALines) {
    for (const std::string& Line : PassingContainerSelfTestLines())
        ALines << QString::fromStdString(Line);
    return ALines;
}

const QStringList SmokeLines = WithContainerLines(KnownAnswerLines);

// A fixed moment, so every line carries a stamp the test can state.
const QDateTime Moment = QDateTime(QDate(2024, 5, 6), QTime(14, 3, 9, 250));

// Prefixes each line with the pinned time, e.g. "14:03:09 | " for the fixed moment.
QStringList Stamped(const QStringList& ALines) {
    const QString Stamp = Moment.toString("hh:mm:ss") + " | ";
    QStringList Result;
    for (const QString& Line : ALines)
        Result << Stamp + Line;
    return Result;
}
} // namespace

class TDiagnosticRunsTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test: it pins the clock, builds a new window, redirects TMPDIR, and logs an
    // earlier line that every run must replace.
    void init() {
        SetClockForTesting([] {
            return std::chrono::system_clock::time_point(
                std::chrono::milliseconds(Moment.toMSecsSinceEpoch()));
        });
        FHarness = std::make_unique<TWindowHarness>();
        // The self-test's folder goes to a temporary folder of the test's own.
        FTempParent = std::make_unique<QTemporaryDir>();
        QVERIFY(FTempParent->isValid());
        FSavedTmpDir = qgetenv("TMPDIR");
        // The self-test creates its folder under this directory, so the test can check what is
        // left there.
        qputenv("TMPDIR", FTempParent->path().toUtf8());
        FHarness->Window().LogMessage("an earlier action");
    }

    // Restores TMPDIR, or removes it if it was unset before; the window is destroyed before its
    // temporary parent, and the clock is unpinned last.
    void cleanup() {
        if (FSavedTmpDir.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", FSavedTmpDir);
        FHarness.reset();
        FTempParent.reset();
        SetClockForTesting({});
    }

    void validationRunLogsEighteenLinesOnly() {
        // A second run must produce the same report, not the first run's lines plus new ones.
        for (int Run = 0; Run < 2; ++Run) {
            Click("btnRunValidationTests");
            QCOMPARE(FHarness->LogLines(), Stamped(ValidationLines));
        }
        QCOMPARE(ValidationLines.size(), 18);
        QVERIFY(FHarness->Services.Messages.empty());
        QVERIFY(!QGuiApplication::overrideCursor()); // the busy cursor is gone again
    }

    void smokeRunLogsTwentyLinesAndRemovesItsFolder() {
        for (int Run = 0; Run < 2; ++Run) {
            Click("btnRunTests");
            QCOMPARE(FHarness->LogLines(), Stamped(SmokeLines));
            // After each run the self-test folder has been removed, leaving the temporary parent
            // empty.
            QCOMPARE(QDir(FTempParent->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                     QStringList());
        }
        QCOMPARE(SmokeLines.size(), 20);
        QVERIFY(FHarness->Services.Messages.empty());
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void uncreatableSelfTestFolderGoesToTheErrorBox() {
        // A file already holds the folder's name (fixed by the pinned clock).
        const QString Blocker =
            FTempParent->filePath("varnel_selftest_" + Moment.toString("hhmmsszzz"));
        QFile File(Blocker);
        QVERIFY(File.open(QIODevice::WriteOnly));
        File.close();

        Click("btnRunTests");
        // The report stops after the known-answer block; no container lines appear.
        QCOMPARE(FHarness->LogLines(), Stamped(KnownAnswerLines));
        QCOMPARE(FHarness->Services.Messages.size(), std::size_t(1));
        QCOMPARE(FHarness->Services.Messages[0].Kind, QStringLiteral("error"));
        QVERIFY2(FHarness->Services.Messages[0].Text.contains(Blocker),
                 qPrintable(FHarness->Services.Messages[0].Text));
        // The blocking file is left in place.
        QVERIFY(QFileInfo(Blocker).isFile());
        // Gone before the error box, not left spinning after it.
        QVERIFY(!QGuiApplication::overrideCursor());
    }

private:
    // Looks up the button by object name and clicks it, running the action as a user would.
    void Click(const QString& AButton) { FHarness->Find<QPushButton>(AButton)->click(); }

    std::unique_ptr<TWindowHarness> FHarness;
    std::unique_ptr<QTemporaryDir> FTempParent;
    QByteArray FSavedTmpDir;
};

VARNEL_GUI_TEST(TDiagnosticRunsTest);
#include "DiagnosticRunsTest.moc"
