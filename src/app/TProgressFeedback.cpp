#include "app/TProgressFeedback.h"

#include <QCoreApplication>
#include <QProgressDialog>

#include <algorithm>

namespace {
constexpr qint64 ShowAfterMs = 500;   // quicker actions never show the dialog
constexpr qint64 UpdateEveryMs = 100; // repainting more often only slows the work
constexpr int Steps = 1000;           // byte counts are scaled to this range

QString PhaseText(TProgressPhase APhase) {
    switch (APhase) {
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

TProgressFeedback::TProgressFeedback(QWidget* AOwner) : FOwner(AOwner) {
    FStarted.start();
}

TProgressFeedback::~TProgressFeedback() = default;

TProgressFunction TProgressFeedback::Reporter() {
    return [this](TProgressPhase APhase, std::uint64_t ADone, std::uint64_t ATotal) {
        Report(APhase, ADone, ATotal);
    };
}

void TProgressFeedback::Report(TProgressPhase APhase, std::uint64_t ADone, std::uint64_t ATotal) {
    if (FStarted.elapsed() < ShowAfterMs)
        return;
    const bool Finished = ATotal != 0 && ADone >= ATotal;
    if (FLastUpdate.isValid() && FLastUpdate.elapsed() < UpdateEveryMs && !Finished)
        return;
    if (!FDialog)
        ShowDialog();
    FDialog->setLabelText(PhaseText(APhase));
    FDialog->setValue(ATotal == 0 ? 0 : int(double(std::min(ADone, ATotal)) / ATotal * Steps));
    FLastUpdate.start();
    // Clicks and keys stay queued: the action must not be started again
    // while it runs.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TProgressFeedback::ShowDialog() {
    FDialog = std::make_unique<QProgressDialog>(FOwner);
    FDialog->setObjectName(QStringLiteral("dlgProgress"));
    FDialog->setWindowTitle(QStringLiteral("Varnel"));
    FDialog->setCancelButton(nullptr); // the core offers no way to stop midway
    FDialog->setRange(0, Steps);
    FDialog->setAutoClose(false);
    FDialog->setAutoReset(false);
    FDialog->setMinimumDuration(0);
    FDialog->setWindowModality(Qt::WindowModal);
    FDialog->show();
}
