/*
 * Installs one signal handler that undoes temporary effects before the process dies. Callers
 * record named temporary files in a fixed slot table with RememberNamedTempFile, and an echo-off
 * terminal with RememberTerminalSettings. The Forget functions withdraw these records.
 * CleanUpAndExit restores the terminal, unlinks every Ready file and leaves through _exit. All
 * state is in static storage, so the handler touches no heap.
 */
#include "platform/Interrupts.h"

#include <array>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Everything here is read by the signal handler, so it lives in fixed storage
// and is published through atomics: a slot is filled while Busy and seen by
// the handler only once Ready.
enum TSlotState : int { Free, Busy, Ready };

// Dir is a directory handle, so the handler can remove the file with unlinkat without building a
// path.
struct TNamedFileSlot {
    std::atomic<int> State{Free};
    int Dir = -1;
    // Room for the longest permitted name plus its terminator.
    char Name[NAME_MAX + 1]{};
};

constexpr std::size_t MaxNamedTempFiles = 64;
std::array<TNamedFileSlot, MaxNamedTempFiles> NamedTempFiles;

struct TTerminalSlot {
    std::atomic<bool> Active{false};
    int Handle = -1;
    termios Saved{};
};
TTerminalSlot Terminal;

// Calls only async-signal-safe functions. _exit skips atexit handlers and destructors, which could
// take locks the interrupted code holds.
extern "C" void CleanUpAndExit(int ASignal) {
    if (Terminal.Active.load()) {
        ::tcsetattr(Terminal.Handle, TCSANOW, &Terminal.Saved);
        // The prompt's line was never ended by the user.
        (void)!::write(Terminal.Handle, "\n", 1);
    }
    for (auto& Slot : NamedTempFiles)
        if (Slot.State.load() == Ready)
            ::unlinkat(Slot.Dir, Slot.Name, 0);
    ::_exit(128 + ASignal);
}

} // namespace

void CleanUpOnInterrupt() {
    constexpr int Signals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,   SIGPIPE, SIGALRM,
                               SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGBUS};
    struct sigaction Action {};
    Action.sa_handler = CleanUpAndExit;
    // All handled signals are blocked while the handler runs, so a second signal cannot restart
    // the clean-up halfway through.
    sigemptyset(&Action.sa_mask);
    for (int Signal : Signals)
        sigaddset(&Action.sa_mask, Signal);
    for (int Signal : Signals) {
        struct sigaction Current {};
        // The current disposition is read first, so a signal that was ignored at start stays
        // ignored.
        if (::sigaction(Signal, nullptr, &Current) == 0 && Current.sa_handler == SIG_IGN)
            continue;
        ::sigaction(Signal, &Action, nullptr);
    }
}

int RememberNamedTempFile(int ADirHandle, std::string_view AName) {
    if (AName.size() > NAME_MAX)
        return -1;
    for (std::size_t I = 0; I < NamedTempFiles.size(); ++I) {
        TNamedFileSlot& Slot = NamedTempFiles[I];
        int Expected = Free;
        // The compare-exchange claims a Free slot atomically, so concurrent callers never share a
        // slot. Busy keeps the handler away until Dir and Name are written.
        if (!Slot.State.compare_exchange_strong(Expected, Busy))
            continue;
        Slot.Dir = ADirHandle;
        std::memcpy(Slot.Name, AName.data(), AName.size());
        Slot.Name[AName.size()] = '\0';
        Slot.State.store(Ready);
        // The ticket is the slot index.
        return static_cast<int>(I);
    }
    return -1;
}

void ForgetNamedTempFile(int ATicket) {
    if (ATicket >= 0 && static_cast<std::size_t>(ATicket) < NamedTempFiles.size())
        NamedTempFiles[static_cast<std::size_t>(ATicket)].State.store(Free);
}

void RememberTerminalSettings(int AHandle, const termios& ASaved) {
    // Cleared first, so the handler never uses a half-written Handle or Saved.
    Terminal.Active.store(false);
    Terminal.Handle = AHandle;
    Terminal.Saved = ASaved;
    Terminal.Active.store(true);
}

void ForgetTerminalSettings() {
    Terminal.Active.store(false);
}
