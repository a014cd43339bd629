#pragma once

#include "platform/Progress.h"

#include <atomic>

// A request to stop a long operation early. It is made on another thread (a
// Cancel button) or in a signal handler and seen by the operation at its next
// check, which then fails with "Operation cancelled." and cleans up as any
// failure does: nothing it was producing is left behind.
class TCancellation {
public:
    void Request() noexcept { FRequested.store(true); }
    bool Requested() const noexcept { return FRequested.load(); }
    void Reset() noexcept { FRequested.store(false); }

    // Raises "Operation cancelled." once a stop was requested.
    void ThrowIfRequested() const;

private:
    // Set from a signal handler, so it must never take a lock.
    static_assert(std::atomic<bool>::is_always_lock_free);
    std::atomic<bool> FRequested{false};
};

// AProgress with a check of ACancel before every report. The long loops
// report between blocks and segments, so that is where a run stops. Empty
// when both are.
TProgressFunction WithCancellationCheck(const TProgressFunction& AProgress,
                                        const TCancellation* ACancel);
