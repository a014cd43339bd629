/*
 * For the lifetime of a scope, installs a SIGINT handler that requests cancellation on one
 * process-wide token and then puts the previous handler back. The destructor restores the previous
 * handler as well. The token is never reset, so WasInterrupted still reports an interrupt after
 * the scope ends.
 */
#include "cli/Interrupt.h"

namespace {

TCancellation Interrupt;
struct sigaction Previous {};

extern "C" void RequestStop(int) {
    Interrupt.Request();
    // The next Ctrl-C goes to the handler that was there before.
    ::sigaction(SIGINT, &Previous, nullptr);
}

} // namespace

TInterruptScope::TInterruptScope() {
    struct sigaction Action {};
    Action.sa_handler = RequestStop;
    sigemptyset(&Action.sa_mask);
    ::sigaction(SIGINT, &Action, &Previous);
}

TInterruptScope::~TInterruptScope() {
    ::sigaction(SIGINT, &Previous, nullptr);
}

const TCancellation* TInterruptScope::Token() const {
    return &Interrupt;
}

bool WasInterrupted() {
    return Interrupt.Requested();
}
