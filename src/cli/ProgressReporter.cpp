/*
 * Draws a one-line progress bar on standard error from the work's callbacks, overwriting it in
 * place with a carriage return. Callback returns a lambda bound to this reporter, so the reporter
 * must outlive the work's use of it. Finish, which the destructor also runs, ends the line at most
 * once.
 */
#include "cli/ProgressReporter.h"

#include <cstdio>
#include <unistd.h>

namespace {

constexpr auto Delay = std::chrono::milliseconds(500);
constexpr int BarWidth = 30;

const char* PhaseName(TProgressPhase APhase) {
    switch (APhase) {
    case TProgressPhase::Encrypting:
        return "compressing and encrypting";
    case TProgressPhase::Packaging:
        return "writing container";
    case TProgressPhase::Reading:
        return "reading container";
    case TProgressPhase::Decrypting:
        return "decrypting";
    }
    return "";
}

} // namespace

TProgressReporter::TProgressReporter(std::string ATitle, bool AQuiet)
    : FTitle(std::move(ATitle)), FEnabled(!AQuiet && ::isatty(STDERR_FILENO) == 1),
      FStart(std::chrono::steady_clock::now()) {}

TProgressReporter::~TProgressReporter() {
    Finish();
}

TProgressFunction TProgressReporter::Callback() {
    if (!FEnabled)
        return {};
    return [this](TProgressPhase APhase, std::uint64_t ADone, std::uint64_t ATotal) {
        Report(APhase, ADone, ATotal);
    };
}

void TProgressReporter::Report(TProgressPhase APhase, std::uint64_t ADone, std::uint64_t ATotal) {
    if (std::chrono::steady_clock::now() - FStart < Delay)
        return;
    // For example, ADone 3 and ATotal 8 give 37%, and 37 * 30 / 100 gives 11 filled cells. A zero
    // total counts as complete.
    int Percent = ATotal == 0 ? 100 : static_cast<int>(ADone * 100 / ATotal);
    // Redrawn only when what it shows changes: the work reports far more often.
    if (Percent == FLastPercent && APhase == FLastPhase)
        return;
    FLastPercent = Percent;
    FLastPhase = APhase;
    int Filled = Percent * BarWidth / 100;
    // The precision takes Filled characters from the 30-character run, and the width pads the rest
    // with spaces. The phase name is padded so that a shorter name covers a longer one.
    std::fprintf(stderr, "\r%s [%-*.*s] %3d%% %-28s", FTitle.c_str(), BarWidth, Filled,
                 "##############################", Percent, PhaseName(APhase));
    std::fflush(stderr);
    FDrawn = true;
}

void TProgressReporter::Finish() {
    if (FDrawn)
        std::fputc('\n', stderr);
    FDrawn = false;
}
