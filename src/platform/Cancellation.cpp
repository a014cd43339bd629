/*
 * Turns a cancellation flag into an exception at reporting points. WithCancellationCheck wraps a
 * progress callback so that each report first calls ThrowIfRequested, and the EVarnelError unwinds
 * the long operation.
 */
#include "platform/Cancellation.h"

#include "platform/Error.h"

void TCancellation::ThrowIfRequested() const {
    if (Requested())
        throw EVarnelError("Operation cancelled.");
}

TProgressFunction WithCancellationCheck(const TProgressFunction& AProgress,
                                        const TCancellation* ACancel) {
    if (!ACancel)
        return AProgress;
    // ACancel is captured as a pointer, so the TCancellation must outlive the returned function.
    return [AProgress, ACancel](TProgressPhase APhase, std::uint64_t ADone, std::uint64_t ATotal) {
        ACancel->ThrowIfRequested();
        if (AProgress)
            AProgress(APhase, ADone, ATotal);
    };
}
