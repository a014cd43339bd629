/*
 * Shows progress for one action at a time while its work runs off the UI thread. TScope brackets
 * an action with Begin and End, and only the outermost pair resets the state, starts the refresh
 * timer and notifies OnBusyChanged. Run passes the work to RunOnWorker, whose local event loop
 * keeps timers and painting going. Meanwhile the Reporter lambda writes atomics from the worker,
 * and Refresh copies them into the label and bar every 100 ms, showing the panel after 500 ms.
 */
#include "app/TRunPanel.h"

#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>

#include <algorithm>
#include <exception>
#include <memory>

namespace {
constexpr int ShowAfterMs = 500; // quicker actions never show the panel
constexpr int RefreshEveryMs = 100;
constexpr int Steps = 1000; // byte counts are scaled to this range

QString PhaseText(int APhase) {
    switch (static_cast<TProgressPhase>(APhase)) {
    case TProgressPhase::Encrypting:
        return QStringLiteral("Encrypting...");
    case TProgressPhase::Packaging:
        return QStringLiteral("Packaging container...");
    case TProgressPhase::Reading:
        return QStringLiteral("Reading container...");
    case TProgressPhase::Decrypting:
        return QStringLiteral("Decrypting...");
    }
    return QString();
}
} // namespace

TRunPanel::TRunPanel(QWidget* AParent) : QWidget(AParent) {
    setObjectName(QStringLiteral("pnlRun"));
    setAutoFillBackground(true); // it lies over other controls
    lblRunPhase = new QLabel;
    lblRunPhase->setObjectName(QStringLiteral("lblRunPhase"));
    lblRunPhase->setMinimumWidth(160);
    pbRun = new QProgressBar;
    pbRun->setObjectName(QStringLiteral("pbRun"));
    pbRun->setRange(0, Steps);
    btnCancelRun = new QPushButton(QStringLiteral("Cancel"));
    btnCancelRun->setObjectName(QStringLiteral("btnCancelRun"));

    auto* Row = new QHBoxLayout(this);
    Row->setContentsMargins(6, 4, 6, 4);
    Row->addWidget(lblRunPhase);
    Row->addWidget(pbRun, 1);
    Row->addWidget(btnCancelRun);
    hide();

    connect(btnCancelRun, &QPushButton::clicked, this, [this] { RequestCancel(); });
    FRefresh.setInterval(RefreshEveryMs);
    connect(&FRefresh, &QTimer::timeout, this, [this] { Refresh(); });
}

TRunPanel::TScope::TScope(TRunPanel& APanel, const QString& ATitle, bool ACancellable)
    : FPanel(APanel) {
    FPanel.Begin(ATitle, ACancellable);
}

TRunPanel::TScope::~TScope() {
    FPanel.End();
}

void TRunPanel::Begin(const QString& ATitle, bool ACancellable) {
    // Nested scopes only count up; a Begin inside a running action keeps the current title,
    // progress and cancellation state.
    if (FDepth++ > 0)
        return;
    FTitle = ATitle;
    // A cancel left over from the previous action must not stop this one.
    FCancel.Reset();
    FPhase = -1;
    FDone = 0;
    FTotal = 0;
    lblRunPhase->setText(FTitle);
    pbRun->setValue(0);
    btnCancelRun->setVisible(ACancellable);
    btnCancelRun->setEnabled(ACancellable);
    FStarted.start();
    FRefresh.start();
    if (OnBusyChanged)
        OnBusyChanged(true);
}

void TRunPanel::End() {
    if (--FDepth > 0)
        return;
    FRefresh.stop();
    hide();
    if (OnBusyChanged)
        OnBusyChanged(false);
}

TProgressFunction TRunPanel::Reporter() {
    // The lambda touches no widget, so the core may call it from the worker thread; Refresh picks
    // up the values on its next tick.
    return [this](TProgressPhase APhase, std::uint64_t ADone, std::uint64_t ATotal) {
        FTotal = ATotal;
        FDone = ADone;
        FPhase = static_cast<int>(APhase);
    };
}

void TRunPanel::RequestCancel() {
    // Ignored when idle, when the action cannot be cancelled, or after a first click, which has
    // already disabled the button.
    if (!Busy() || !btnCancelRun->isEnabled())
        return;
    FCancel.Request();
    btnCancelRun->setEnabled(false);
    lblRunPhase->setText(QStringLiteral("Cancelling..."));
}

void TRunPanel::RunOnWorker(const std::function<void()>& AWork) {
    std::exception_ptr Failure;
    // Capturing AWork and Failure by reference holds up because this function does not return
    // before the thread has ended.
    std::unique_ptr<QThread> Worker(QThread::create([&AWork, &Failure] {
        try {
            AWork();
        } catch (...) {
            Failure = std::current_exception();
        }
    }));
    QEventLoop Loop;
    connect(Worker.get(), &QThread::finished, &Loop, &QEventLoop::quit);
    Worker->start();
    Loop.exec();
    // finished has fired, but wait() still makes sure the thread has ended before the unique_ptr
    // deletes the QThread and Failure is read.
    Worker->wait();
    if (Failure)
        std::rethrow_exception(Failure);
}

void TRunPanel::Refresh() {
    const int Phase = FPhase;
    if (Phase >= 0 && !FCancel.Requested())
        lblRunPhase->setText(PhaseText(Phase));
    const std::uint64_t Total = FTotal;
    // Clamped so the bar never passes its end: Done 1200 of Total 1000 counts as 1000.
    const std::uint64_t Done = std::min<std::uint64_t>(FDone, Total);
    // Scaled to the 0..1000 range: 3 of 12 bytes gives 0.25 * 1000 = 250; a total of 0 shows an
    // empty bar.
    pbRun->setValue(Total == 0 ? 0 : int(double(Done) / double(Total) * Steps));
    if (isHidden() && FStarted.elapsed() >= ShowAfterMs)
        show();
}
