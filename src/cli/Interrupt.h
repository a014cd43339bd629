#pragma once

#include "platform/Cancellation.h"

#include <csignal>

// Ctrl-C while a container is written or restored: instead of ending the
// process mid-write, the run is asked to stop at its next check and cleans up
// as any failure does; the process then ends with the status an interrupt
// has always had, and without a message. A second Ctrl-C ends it at once.
// Outside such a scope the process-wide handler stays in charge.
class TInterruptScope {
public:
    TInterruptScope();
    ~TInterruptScope();
    TInterruptScope(const TInterruptScope&) = delete;
    TInterruptScope& operator=(const TInterruptScope&) = delete;

    // The token to hand to the run.
    const TCancellation* Token() const;
};

// Whether Ctrl-C stopped a run of this process.
bool WasInterrupted();

inline constexpr int InterruptedExitStatus = 128 + SIGINT;
