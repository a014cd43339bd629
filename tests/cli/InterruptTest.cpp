// Ctrl-C during a run only asks the run to stop, through its token; a second
// one, and any outside the run, reaches the handler that was there before.
#include "cli/Interrupt.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {
volatile std::sig_atomic_t ReachedBefore = 0;
extern "C" void HandlerBefore(int) {
    ReachedBefore = ReachedBefore + 1;
}
} // namespace

TEST(Interrupt, CtrlCDuringARunOnlyAsksItToStop) {
    struct sigaction Saved {};
    ::sigaction(SIGINT, nullptr, &Saved);
    std::signal(SIGINT, HandlerBefore);
    {
        TInterruptScope Scope;
        EXPECT_FALSE(Scope.Token()->Requested());
        std::raise(SIGINT);
        EXPECT_TRUE(Scope.Token()->Requested());
        EXPECT_TRUE(WasInterrupted());
        EXPECT_EQ(ReachedBefore, 0);
        std::raise(SIGINT); // the second Ctrl-C
        EXPECT_EQ(ReachedBefore, 1);
    }
    std::raise(SIGINT); // after the run
    EXPECT_EQ(ReachedBefore, 2);
    ::sigaction(SIGINT, &Saved, nullptr);
}
