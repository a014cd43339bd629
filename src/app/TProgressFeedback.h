#pragma once

#include "platform/Progress.h"

#include <QElapsedTimer>

#include <memory>

class QProgressDialog;
class QWidget;

// Shows how far a long encryption or decryption has come. The work itself
// stays on the user-interface thread; now and then the screen is repainted,
// while the user's input waits until the action has ended. Short actions end
// before anything is shown.
class TProgressFeedback {
public:
    explicit TProgressFeedback(QWidget* AOwner);
    ~TProgressFeedback();
    TProgressFeedback(const TProgressFeedback&) = delete;
    TProgressFeedback& operator=(const TProgressFeedback&) = delete;

    // The function to hand to the core; valid while this object lives.
    TProgressFunction Reporter();

private:
    void Report(TProgressPhase APhase, std::uint64_t ADone, std::uint64_t ATotal);
    void ShowDialog();

    QWidget* FOwner;
    QElapsedTimer FStarted;
    QElapsedTimer FLastUpdate;
    std::unique_ptr<QProgressDialog> FDialog;
};
