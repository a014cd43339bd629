#pragma once

#include "platform/Progress.h"

#include <chrono>
#include <string>

// A progress bar on standard error, drawn only when standard error is a
// terminal, the user did not ask for quiet, and the work has already taken
// more than a moment.
class TProgressReporter {
public:
    explicit TProgressReporter(std::string ATitle, bool AQuiet = false);
    ~TProgressReporter();
    TProgressReporter(const TProgressReporter&) = delete;
    TProgressReporter& operator=(const TProgressReporter&) = delete;

    // Empty when no bar will ever be drawn, so the work pays nothing for it.
    TProgressFunction Callback();
    // Completes the bar's line, if one was drawn.
    void Finish();

private:
    void Report(TProgressPhase APhase, std::uint64_t ADone, std::uint64_t ATotal);

    std::string FTitle;
    bool FEnabled;
    bool FDrawn = false;
    int FLastPercent = -1;
    TProgressPhase FLastPhase = TProgressPhase::Encrypting;
    std::chrono::steady_clock::time_point FStart;
};
