#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/Interrupt.h"
#include "cli/UsageText.h"
#include "platform/DisplayText.h"
#include "platform/Error.h"
#include "platform/Interrupts.h"

#include <csignal>

#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace {

int Dispatch(const TCommandLine& ACommand) {
    if (ACommand.Command == "help") {
        std::cout << UsageText(ACommand.Operand);
        return 0;
    }
    if (ACommand.Command == "version") {
        std::cout << "varnel 1.0.0 (container profile Varnel-1.0)\n";
        return 0;
    }
    if (ACommand.Help) {
        std::cout << UsageText(ACommand.Command);
        return 0;
    }
    if (ACommand.Command == "encrypt")
        return RunEncrypt(ACommand);
    if (ACommand.Command == "decrypt")
        return RunDecrypt(ACommand);
    if (ACommand.Command == "inspect")
        return RunInspect(ACommand, std::cout);
    if (ACommand.Command == "identity new")
        return RunIdentityNew(ACommand, std::cout);
    if (ACommand.Command == "identity list")
        return RunIdentityList(ACommand, std::cout);
    return RunSelfTest(std::cout);
}

} // namespace

int main(int argc, char** argv) {
    // A full disk or a file-size limit must end in a message and clean-up,
    // not in a signal that kills the process mid-write.
    std::signal(SIGXFSZ, SIG_IGN);
    // Likewise a reader that closes the pipe early: a write error, clean-up
    // and exit status 1, not a silent death leaving temporary files.
    std::signal(SIGPIPE, SIG_IGN);
    CleanUpOnInterrupt();
    TCommandLine Command;
    try {
        Command = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const TUsageError& E) {
        std::cerr << "varnel: " << E.what() << "\n\n" << UsageText(E.Command);
        return 2;
    }
    try {
        const int Status = Dispatch(Command);
        return WasInterrupted() ? InterruptedExitStatus : Status;
    } catch (const TUsageError& E) {
        std::cerr << "varnel: " << E.what() << "\n\n" << UsageText(E.Command);
        return 2;
    } catch (const std::exception& E) {
        // A run stopped by Ctrl-C has cleaned up; it ends as an interrupt
        // always did, without a failure line.
        if (WasInterrupted())
            return InterruptedExitStatus;
        // EVarnelError carries the system's message; anything else (for
        // example an allocation failure) is reported the same way. A message
        // may quote a container's text, which must not reach the terminal raw.
        std::cout.flush();
        std::cerr << FailurePrefix(Command.Command) << EscapeControlCharacters(E.what())
                  << std::endl;
        return 1;
    }
}
