// Long actions off the window's thread: the window keeps answering, a panel
// with Cancel appears after a moment, Cancel leaves nothing behind, and
// closing the window during a run asks first.
#include "GuiTestMain.h"
#include "TWindowHarness.h"
#include "WiringSupport.h"
#include "app/TRunPanel.h"
#include "platform/Error.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <memory>
#include <thread>

namespace {

// Large enough that compressing it takes a good while on any machine.
constexpr std::size_t LargeSize = 96u << 20;

// What a timer of the test saw while the window's action ran.
struct TRunWatch {
    // Counted only while the panel reports Busy, so a count of 3 or more proves the event loop ran
    // during the work.
    int Ticks = 0; // while the action ran
    bool StartersHeldBack = false;
    bool Cancelled = false;
    // Stays -1 until Cancel is clicked, then holds pbRun's value at that moment.
    int ProgressAtCancel = -1;
};

// Names in AFolder that a run leaves while it works.
QStringList LeftoversIn(const QString& AFolder) {
    // Takes only files, hidden ones included, named ".varnel-*" directly in AFolder.
    return QDir(AFolder).entryList({QStringLiteral(".varnel-*")},
                                   QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

class TWindowRunTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void EncryptionCancelledMidwayLeavesNothing();
    void DecryptionCancelledMidwayLeavesNothing();
    void PanelShowsAfterAMomentAndCancelStopsTheWork();
    void AFailureOfTheWorkReachesTheHandler();
    void ClosingDuringARunAsksFirst();

private:
    // Rebuilt in init for each test, so each test gets a fresh folder and window.
    std::unique_ptr<TWindowHarness> FHarness;
    // An empty value is restored by unsetting TMPDIR.
    QByteArray FPreviousTmpDir;

    TFormVarnelGenerator& Window() { return FHarness->Window(); }
    QString TempDir() const { return FHarness->PathOf(QStringLiteral("tmp")); }

    // Clicks AStart while a timer watches; Cancel is clicked once the timer
    // has fired a few times during the run and progress shows, or after a
    // short while.
    TRunWatch RunAndCancel(QPushButton* AStart);
    void ExpectNothingLeft(const QString& AOutput);
};

VARNEL_GUI_TEST(TWindowRunTest);

void TWindowRunTest::init() {
    FHarness = std::make_unique<TWindowHarness>();
    // The run's own temporary files go here, so it can be seen empty.
    FPreviousTmpDir = qgetenv("TMPDIR");
    // The folder must exist before TMPDIR points at it.
    QDir().mkpath(TempDir());
    qputenv("TMPDIR", TempDir().toUtf8());
}

void TWindowRunTest::cleanup() {
    if (FPreviousTmpDir.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", FPreviousTmpDir);
    FHarness.reset();
}

// The checks after click() rely on it returning only once the run has ended, with the event loop
// running meanwhile, which Ticks shows.
TRunWatch TWindowRunTest::RunAndCancel(QPushButton* AStart) {
    TRunWatch Watch;
    TRunPanel& Panel = *Window().pnlRun;
    QElapsedTimer Clock;
    QTimer Timer;
    Timer.setInterval(10);
    connect(&Timer, &QTimer::timeout, this, [&] {
        if (!Panel.Busy())
            return;
        ++Watch.Ticks; // the window's event loop runs while the work does
        Watch.StartersHeldBack =
            Watch.StartersHeldBack ||
            (!Window().btnGenerate->isEnabled() && !Window().btnDecryptExecute->isEnabled());
        // With a 10 ms interval, Cancel comes no earlier than the third busy tick. From then on it
        // comes as soon as progress is above 0 or more than 50 ms have passed since the clock
        // started.
        if (!Watch.Cancelled && Watch.Ticks >= 3 &&
            (Panel.pbRun->value() > 0 || Clock.elapsed() > 50)) {
            Watch.ProgressAtCancel = Panel.pbRun->value();
            Panel.btnCancelRun->click();
            Watch.Cancelled = true;
        }
    });
    Clock.start();
    Timer.start();
    AStart->click();
    Timer.stop();
    return Watch;
}

// A cancelled run must leave no output, no work files beside it or in TMPDIR, and the window ready
// to start again.
void TWindowRunTest::ExpectNothingLeft(const QString& AOutput) {
    QVERIFY(!QFileInfo::exists(AOutput));
    QCOMPARE(LeftoversIn(FHarness->Folder()), QStringList());
    QCOMPARE(QDir(TempDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
    QVERIFY(!Window().pnlRun->isVisible());
    QVERIFY(Window().btnGenerate->isEnabled());
    QVERIFY(Window().btnDecryptExecute->isEnabled());
}

void TWindowRunTest::EncryptionCancelledMidwayLeavesNothing() {
    const QString Source = FHarness->PathOf(QStringLiteral("large.txt"));
    WriteFileBytes(Source.toStdString(), CompressibleBytes(LargeSize));
    const QString Target = Source + QStringLiteral(".tdf");
    Window().edtInputFile->setText(Source);
    Window().edtOutputFile->setText(Target);
    Window().rbModeCert->click();
    Window().rbModePass->click();
    Window().edtPasswordValue->setText(QStringLiteral("pw"));

    const TRunWatch Watch = RunAndCancel(Window().btnGenerate);
    QVERIFY(Watch.Cancelled);
    // A value below 1000 is taken to mean that the run had not finished.
    QVERIFY2(Watch.ProgressAtCancel < 1000, "cancelled before the end");
    QVERIFY2(Watch.Ticks >= 3, "the window's timers kept firing during the run");
    QVERIFY(Watch.StartersHeldBack);
    const QStringList Log = LogTexts(*FHarness);
    // Only the last two lines are compared, so earlier start-up lines don't matter.
    QCOMPARE(Log.mid(Log.size() - 2),
             QStringList({QStringLiteral("Encrypting and packaging container..."),
                          QStringLiteral("Encryption cancelled.")}));
    ExpectNothingLeft(Target);
}

void TWindowRunTest::DecryptionCancelledMidwayLeavesNothing() {
    const QString Source = FHarness->PathOf(QStringLiteral("large.txt"));
    WriteFileBytes(Source.toStdString(), CompressibleBytes(LargeSize));
    const QString Container = FHarness->PathOf(QStringLiteral("large.tdf"));
    // The container is built outside the window with passphrase "pw", the same one typed below.
    MakeContainer(Container, Source, "pw", {});
    const QString Output = FHarness->PathOf(QStringLiteral("restored.txt"));
    Window().edtDecryptInput->setText(Container);
    Window().edtDecryptOutput->setText(Output);
    Window().rbUnwrapPass->click();
    Window().edtDecryptPassValue->setText(QStringLiteral("pw"));

    const TRunWatch Watch = RunAndCancel(Window().btnDecryptExecute);
    QVERIFY(Watch.Cancelled);
    QVERIFY2(Watch.Ticks >= 3, "the window's timers kept firing during the run");
    QVERIFY(Watch.StartersHeldBack);
    const QStringList Log = LogTexts(*FHarness);
    QCOMPARE(Log.mid(Log.size() - 2), QStringList({QStringLiteral("Decrypting with passphrase..."),
                                                   QStringLiteral("Decryption cancelled.")}));
    ExpectNothingLeft(Output);
}

void TWindowRunTest::PanelShowsAfterAMomentAndCancelStopsTheWork() {
    TRunPanel& Panel = *Window().pnlRun;
    bool ShownEarly = true, ShownLater = false, StartersHeldBack = false;
    QString PhaseAfterCancel;
    // At 100 ms the panel must still be hidden. At 800 ms it must show with Cancel, the start
    // controls must be disabled, and Cancel is clicked.
    QTimer::singleShot(100, this, [&] { ShownEarly = Panel.isVisible(); });
    QTimer::singleShot(800, this, [&] {
        ShownLater = Panel.isVisible() && Panel.btnCancelRun->isVisible();
        StartersHeldBack = !Window().btnGenerate->isEnabled() &&
                           !Window().btnSelectDecryptInput->isEnabled() &&
                           !Window().btnSelectSenderCert->isEnabled();
        Panel.btnCancelRun->click();
        PhaseAfterCancel = Panel.lblRunPhase->text();
    });
    bool StoppedByCancel = false;
    {
        TRunPanel::TScope Scope(Panel, QStringLiteral("Working..."), true);
        // Up to 6000 steps of 5 ms, about 30 s, checking for cancellation each time, so the Cancel
        // at 800 ms ends it long before.
        Panel.Run([&] {
            // Long enough that only Cancel ends it within the test's time.
            for (int Step = 0; Step < 6000 && !Panel.Cancellation()->Requested(); ++Step)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // Tells a stop by Cancel apart from running out of steps.
            StoppedByCancel = Panel.Cancellation()->Requested();
        });
    }
    QVERIFY(!ShownEarly);
    QVERIFY(ShownLater);
    QVERIFY(StartersHeldBack);
    QVERIFY(StoppedByCancel);
    // The phase label changes at the click itself, before the work has noticed.
    QCOMPARE(PhaseAfterCancel, QStringLiteral("Cancelling..."));
    QVERIFY(!Panel.isVisible());
    QVERIFY(Window().btnGenerate->isEnabled());
    QVERIFY(Window().btnSelectDecryptInput->isEnabled());
}

void TWindowRunTest::AFailureOfTheWorkReachesTheHandler() {
    TRunPanel& Panel = *Window().pnlRun;
    TRunPanel::TScope Scope(Panel, QStringLiteral("Working..."), false);
    QCOMPARE(Panel.Run([] { return 42; }), 42);
    try {
        // The work's exception comes back out of Run on the calling thread, with its message kept.
        Panel.Run([] { throw EVarnelError("Disk on fire."); });
        QFAIL("the failure was lost");
    } catch (const EVarnelError& E) {
        QCOMPARE(QString::fromUtf8(E.what()), QStringLiteral("Disk on fire."));
    }
    // The scope was opened with false, and the Cancel button is not visible within the panel.
    QVERIFY(!Panel.btnCancelRun->isVisibleTo(&Panel));
}

void TWindowRunTest::ClosingDuringARunAsksFirst() {
    TRunPanel& Panel = *Window().pnlRun;
    // Keeps the closing window from ending the application mid-test. The setting is restored
    // afterwards.
    const bool QuitOnClose = QApplication::quitOnLastWindowClosed();
    QApplication::setQuitOnLastWindowClosed(false);
    // The first close is refused, the second accepted.
    FHarness->Services.ConfirmAnswers = {false, true};
    bool OpenAfterNo = false, CancelAfterNo = true;
    QTimer::singleShot(50, this, [&] {
        Window().close();
        OpenAfterNo = Window().isVisible();
        CancelAfterNo = Panel.CancelRequested();
    });
    // The accepted close requests cancellation, which ends the loop early, but the window closes
    // only after the run.
    QTimer::singleShot(150, this, [&] { Window().close(); });
    {
        TRunPanel::TScope Scope(Panel, QStringLiteral("Working..."), true);
        Panel.Run([&] {
            for (int Step = 0; Step < 6000 && !Panel.Cancellation()->Requested(); ++Step)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
        QVERIFY(Window().isVisible()); // not before the run has ended
    }
    QTRY_VERIFY(!Window().isVisible());
    QApplication::setQuitOnLastWindowClosed(QuitOnClose);
    QVERIFY(OpenAfterNo);
    QVERIFY(!CancelAfterNo);
    QVERIFY(Panel.CancelRequested());
    const TShownMessage Question{QStringLiteral("confirm"),
                                 QStringLiteral("An action is still running. Cancel it and close "
                                                "Varnel?")};
    // Each close asked the same question once.
    QCOMPARE(FHarness->Services.Messages, (std::vector<TShownMessage>{Question, Question}));
}

#include "WindowRunTest.moc"
